#include "code.h"
#include "creator_code_list_model.h"
#include "model_changes.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// "7" is code 7, unused; "7u" is used by usr_7; "7x" has another text.
Code code(const QString &word)
{
    Code made;
    QString id = word;
    const bool used = id.endsWith(u'u');
    const bool other = id.endsWith(u'x');
    if (used || other)
        id.chop(1);
    made.id = id.toLongLong();
    made.code = (other ? QStringLiteral("OTHER-") : QStringLiteral("CODE-")) + id;
    made.created = QStringLiteral("2026-01-0%1").arg(id.size());
    made.used = used;
    made.user = used ? QStringLiteral("usr_") + id : QString();
    return made;
}

QList<Code> codes(const QString &spec)
{
    QList<Code> out;
    for (const QString &word : spec.split(u' ', Qt::SkipEmptyParts))
        out.append(code(word));
    return out;
}

QList<Code> shown(const CreatorCodeListModel &model)
{
    QList<Code> out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row);
        Code code;
        code.id = at.data(CreatorCodeListModel::CodeIdRole).toLongLong();
        code.code = at.data(CreatorCodeListModel::CodeRole).toString();
        code.created = at.data(CreatorCodeListModel::CreatedRole).toString();
        code.used = at.data(CreatorCodeListModel::UsedRole).toBool();
        code.user = at.data(CreatorCodeListModel::UserRole).toString();
        out.append(code);
    }
    return out;
}

} // namespace

// A listing's codes in their compact form, and the list of one listing's
// code cards that shows them.
class TestCreatorCodeBlock : public QObject {
    Q_OBJECT

private slots:
    // Every text comes back as it went in, whatever its characters.
    void keepsEveryText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("AURORA-0005-FREE");
        QTest::newRow("empty") << QString();
        QTest::newRow("beyond ASCII") << QStringLiteral("SP/EC?IA#L&ä-0008 ✓ 𝄞");
        QTest::newRow("long") << QString(70000, u'Z');
    }
    void keepsEveryText()
    {
        QFETCH(QString, text);
        Code first{1, text, QStringLiteral("created ") + text, true, text + QStringLiteral(" user"), std::nullopt};
        Code second{-2, QStringLiteral("B"), QString(), false, text, std::nullopt};
        CodeBlock block;
        block.append(first);
        block.append(second);
        QCOMPARE(block.size(), 2);
        QCOMPARE(block.at(0), first);
        QCOMPARE(block.at(1), second);
        QCOMPARE(block.toList(), (QList<Code>{first, second}));
        QCOMPARE(block.idAt(1), qint64(-2));
        QVERIFY(block.usedAt(0));
        QCOMPARE(QString::fromUtf8(block.userAt(1).data(), qsizetype(block.userAt(1).size())), text);
    }

    // A copy keeps its codes whatever happens to the block it came from,
    // and the other way round.
    void copiesStayApart()
    {
        const CodeBlock original(codes("1 2 3"));
        CodeBlock changed = original;
        changed.setUsed(0, true);
        changed.replace(1, CodeBlock(codes("9x")), 0);
        changed.remove(2, 1);
        changed.insert(0, original, 2, 1);
        QCOMPARE(original.toList(), codes("1 2 3"));
        QCOMPARE(changed.toList(),
            (QList<Code>{code("3"),
                [] {
                    Code used = code("1");
                    used.used = true;
                    return used;
                }(),
                code("9x")}));
    }

    // Rows copied from the block itself, and rows whose texts were left
    // behind by a removal or a replacement, still compare by what they hold.
    void comparesByWhatTheRowsHold()
    {
        CodeBlock block(codes("1 2"));
        block.insert(1, block, 0, 2);
        QCOMPARE(block.toList(), codes("1 1 2 2"));
        block.remove(0, 2);
        block.replace(0, CodeBlock(codes("2x")), 0);
        QCOMPARE(block, CodeBlock(codes("2x 2")));
        QVERIFY(!(block == CodeBlock(codes("2 2"))));
        QVERIFY(!(block == CodeBlock(codes("2x"))));
    }

    // A new list changes only the cards that differ, and a change to many
    // adjacent rows is said once.
    void setCodesChangesOnlyWhatDiffers_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("signals_");

        QTest::newRow("same codes again") << "1 2 3"
                                          << "1 2 3" << QStringList{};
        QTest::newRow("one code used") << "1 2 3"
                                       << "1 2u 3" << QStringList{"change 1-1 [used,user]"};
        QTest::newRow("every code reset") << "1u 2u 3u 4"
                                          << "1 2 3 4" << QStringList{"change 0-2 [used,user]"};
        QTest::newRow("two runs changed") << "1 2 3 4"
                                          << "1u 2 3x 4x" << QStringList{"change 0-0 [used,user]", "change 2-3 [code]"};
        QTest::newRow("a shorter list") << "1 2 3 4"
                                        << "1 2" << QStringList{"remove 2-3"};
        QTest::newRow("a new code first") << "2 3"
                                          << "1 2 3" << QStringList{"insert 0-0"};
        QTest::newRow("removed, added and changed")
            << "1 2 3"
            << "1x 3 4" << QStringList{"remove 1-1", "insert 2-2", "change 0-0 [code]"};
        QTest::newRow("emptied") << "1 2"
                                 << "" << QStringList{"remove 0-1"};
        QTest::newRow("filled") << ""
                                << "1 2" << QStringList{"insert 0-1"};
        QTest::newRow("reordered") << "1 2 3"
                                   << "3 1 2" << QStringList{"reset"};
        QTest::newRow("an id twice") << "1 2"
                                     << "1 2 1" << QStringList{"reset"};
    }
    void setCodesChangesOnlyWhatDiffers()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, signals_);

        CreatorCodeListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setCodes(CodeBlock(codes(before)));
        QCOMPARE(shown(model), codes(before));

        ModelChanges changes(model);
        QSignalSpy count(&model, &ListModel::countChanged);
        model.setCodes(CodeBlock(codes(after)));
        QCOMPARE(shown(model), codes(after));
        QCOMPARE(model.codes(), CodeBlock(codes(after)));
        QCOMPARE(changes.lines, signals_);
        QCOMPARE(model.count(), codes(after).size());
    }

    // The flag of one code, found by id, as "Use" and "Reset" set it.
    void setUsedChangesOneCard()
    {
        CreatorCodeListModel model;
        const CodeBlock held(codes("1 2 3"));
        model.setCodes(held);
        ModelChanges changes(model);

        QVERIFY(model.setUsed(2, true));
        QVERIFY(model.setUsed(2, true));
        QVERIFY(!model.setUsed(9, true));
        QCOMPARE(changes.lines, QStringList{"change 1-1 [used]"});
        QVERIFY(model.codeAt(1).used);
        QCOMPARE(model.codeAt(1).id, qint64(2));
        QCOMPARE(model.codeAt(5), Code());
        // The page's listing, which shares the block, keeps what was fetched.
        QVERIFY(!held.usedAt(1));
    }
};

QTEST_GUILESS_MAIN(TestCreatorCodeBlock)
#include "tst_creator_code_block.moc"
