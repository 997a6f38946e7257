#pragma once

#include "code.h"
#include "creator_code_list_model.h"
#include "page_task.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The page of one code: its details and whether it is used, with "Use" and
// "Reset". The new state shows while the service is asked; if it refuses,
// the flag goes back and the page says the change was not saved.
class LookupCodeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Code code READ code WRITE setCode NOTIFY codeChanged)
    // The list the code was opened from, if any: it shows the change too.
    Q_PROPERTY(CreatorCodeListModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool used READ used NOTIFY usedChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit LookupCodeState(QObject *parent = nullptr);

    Code code() const { return m_code; }
    void setCode(const Code &code);
    CreatorCodeListModel *source() const { return m_source; }
    void setSource(CreatorCodeListModel *source);
    bool used() const { return m_code.used; }
    bool saving() const { return m_toggle.running(); }

    Q_INVOKABLE void use() { toggle(true); }
    Q_INVOKABLE void reset() { toggle(false); }

signals:
    void codeChanged();
    void sourceChanged();
    void usedChanged();
    void savingChanged();

private:
    void toggle(bool use);
    void setUsed(bool used);

    Code m_code;
    QPointer<CreatorCodeListModel> m_source;
    PageTask m_toggle;
};
