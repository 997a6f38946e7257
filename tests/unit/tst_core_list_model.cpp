#include "model_changes.h"
#include "record_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Row {
    QString key;
    QString text;
    int number = 0;
};

class Rows : public RecordListModel<Row> {
public:
    enum Role { KeyRole = Qt::UserRole + 1, TextRole, NumberRole };
    using RecordListModel::RecordListModel;
    QHash<int, QByteArray> roleNames() const override
    {
        return {{KeyRole, "key"}, {TextRole, "text"}, {NumberRole, "number"}};
    }

protected:
    QVariant roleData(const Row &row, int role) const override
    {
        switch (role) {
        case KeyRole:
            return row.key;
        case TextRole:
            return row.text;
        case NumberRole:
            return row.number;
        }
        return {};
    }
    QString keyOf(const Row &row) const override { return row.key; }
};

// "a b c" gives rows a, b, c whose text is their key; "b=x" gives row b with text x.
QList<Row> rows(const QString &spec)
{
    QList<Row> out;
    for (const QString &word : spec.split(u' ', Qt::SkipEmptyParts)) {
        const auto parts = word.split(u'=');
        out.append(Row{parts[0], parts.value(1, parts[0]), 0});
    }
    return out;
}

QString shown(const Rows &model)
{
    QStringList words;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row);
        const QString key = at.data(Rows::KeyRole).toString();
        const QString text = at.data(Rows::TextRole).toString();
        words << (key == text ? key : key + u'=' + text);
    }
    return words.join(u' ');
}

} // namespace

// The list base every page's list is built on: rows known by a key, kept in
// place across a replacement wherever the keys allow it.
class TestCoreListModel : public QObject {
    Q_OBJECT

private slots:
    void setItemsChangesOnlyWhatDiffers_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("signals_");

        QTest::newRow("same rows again") << "a b c"
                                         << "a b c" << QStringList{};
        QTest::newRow("one row's text") << "a b c"
                                        << "a b=x c" << QStringList{"change 1-1 [text]"};
        QTest::newRow("appended") << "a b"
                                  << "a b c d" << QStringList{"insert 2-3"};
        QTest::newRow("put first") << "b c"
                                   << "a b c" << QStringList{"insert 0-0"};
        QTest::newRow("put between") << "a d"
                                     << "a b c d" << QStringList{"insert 1-2"};
        QTest::newRow("removed from the middle") << "a b c d"
                                                 << "a d" << QStringList{"remove 1-2"};
        QTest::newRow("removed apart") << "a b c d e"
                                       << "b d" << QStringList{"remove 4-4", "remove 2-2", "remove 0-0"};
        QTest::newRow("removed, added and changed")
            << "a b c"
            << "a=x c d" << QStringList{"remove 1-1", "change 0-0 [text]", "insert 2-2"};
        QTest::newRow("emptied") << "a b"
                                 << "" << QStringList{"remove 0-1"};
        QTest::newRow("filled") << ""
                                << "a b" << QStringList{"insert 0-1"};
        QTest::newRow("reordered") << "a b c"
                                   << "c a b" << QStringList{"reset"};
        QTest::newRow("a key twice") << "a b"
                                     << "a b a" << QStringList{"reset"};
    }
    void setItemsChangesOnlyWhatDiffers()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, signals_);

        Rows model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setItems(rows(before));
        QCOMPARE(shown(model), before);

        ModelChanges changes(model);
        QSignalSpy count(&model, &ListModel::countChanged);
        model.setItems(rows(after));
        QCOMPARE(shown(model), after);
        QCOMPARE(changes.lines, signals_);
        const bool rowsCameOrWent = std::any_of(signals_.begin(), signals_.end(),
            [](const QString &line) { return !line.startsWith(QLatin1String("change")); });
        QCOMPARE(!count.isEmpty(), rowsCameOrWent);
        QCOMPARE(model.count(), rows(after).size());
    }

    // Insert, remove and update by key, one row each.
    void singleRowOperations()
    {
        Rows model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setItems(rows("a c"));
        ModelChanges changes(model);

        model.insert(1, Row{"b", "b", 0});
        model.insert(99, Row{"d", "d", 0});
        QCOMPARE(shown(model), QStringLiteral("a b c d"));

        QVERIFY(model.update(Row{"c", "c", 7}));
        QCOMPARE(model.index(2).data(Rows::NumberRole).toInt(), 7);
        QVERIFY(!model.update(Row{"z", "z", 1}));

        model.remove(0);
        model.remove(-1);
        model.remove(3);
        QCOMPARE(shown(model), QStringLiteral("b c d"));
        QCOMPARE(changes.lines, (QStringList{"insert 1-1", "insert 3-3", "change 2-2 [number]", "remove 0-0"}));
        QCOMPARE(model.find(QStringLiteral("d")), std::optional<int>(2));
        QCOMPARE(model.find(QStringLiteral("a")), std::nullopt);
    }

    // `get` hands a row over whole, by role name; outside the list it is empty.
    void getGivesTheRowByRoleNames()
    {
        Rows model;
        model.setItems({Row{"a", "first", 3}});
        const QVariantMap row = model.get(0);
        QCOMPARE(row.value("key").toString(), QStringLiteral("a"));
        QCOMPARE(row.value("text").toString(), QStringLiteral("first"));
        QCOMPARE(row.value("number").toInt(), 3);
        QVERIFY(model.get(1).isEmpty());
        QVERIFY(model.get(-1).isEmpty());
    }

    void loadingNotifiesOnlyOnChange()
    {
        Rows model;
        QSignalSpy spy(&model, &ListModel::loadingChanged);
        QVERIFY(!model.loading());
        model.setLoading(true);
        model.setLoading(true);
        QVERIFY(model.loading());
        model.setLoading(false);
        QCOMPARE(spy.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCoreListModel)
#include "tst_core_list_model.moc"
