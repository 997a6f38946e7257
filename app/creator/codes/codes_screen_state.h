#pragma once

#include "avatar_code_list_model.h"
#include "page_task.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The codes page's state: the listings with their code counts, the limit on
// how many codes to fetch per listing (a slider and a field), the search
// for one code and the making of new ones.
class CodesScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AvatarCodeListModel *model READ model CONSTANT)
    Q_PROPERTY(double limit READ limit NOTIFY limitChanged)
    Q_PROPERTY(QString limitText READ limitText NOTIFY limitChanged)

public:
    static constexpr double minLimit = 1;
    // The slider's end: "no limit".
    static constexpr double maxLimit = 1000;
    static constexpr double startLimit = 50;
    // What the limit field shows at the slider's end.
    static inline const QString noLimitText = QStringLiteral("∞");

    explicit CodesScreenState(QObject *parent = nullptr);

    AvatarCodeListModel *model() const { return m_model; }
    double limit() const { return m_limit; }
    QString limitText() const { return m_limitText; }

    // The limit a refresh sends: 0 (no limit) at the slider's end,
    // otherwise the limit rounded, halves away from zero.
    qint64 requestLimit() const;
    // The limit a listing's page is given: the rounded limit, 1000 at the end.
    Q_INVOKABLE int listingPageLimit() const;

    // Fetches the listings with the current limit and, while this state
    // exists, replaces them. A refusal empties the list; an answer that
    // cannot be had keeps it and reaches the error surface.
    Q_INVOKABLE void refresh();
    // The slider moved: the limit follows, rounded; the field shows it.
    Q_INVOKABLE void slide(double value);
    // The field was edited: a number sets the limit (below 1 counts as 1,
    // from 1000 on it is "no limit" and the field says so) and starts a
    // refresh; anything else changes nothing. True when it was a number.
    Q_INVOKABLE bool typeLimit(const QString &text);
    // Looks a code up by its text: codeFound, or lookupFailed.
    Q_INVOKABLE void lookup(const QString &text);
    // Makes a new code for the listing at this row and looks it up:
    // codeFound, or a message on the error surface.
    Q_INVOKABLE void newCode(int row);

signals:
    void limitChanged();
    // A code to open, with the name of its listing when it is known.
    void codeFound(const Code &code, const QString &listingName, bool nameKnown);
    void lookupFailed();

private:
    void setLimit(double limit, QString text);

    AvatarCodeListModel *m_model;
    double m_limit = startLimit;
    QString m_limitText = QString::number(startLimit);
    PageTask m_refresh;
    PageTask m_lookup;
    PageTask m_generate;
};
