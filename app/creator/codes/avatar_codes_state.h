#pragma once

#include "creator_code_list_model.h"
#include "page_task.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The page of one listing's codes: the listing as last fetched, its codes
// as cards, the reset of one code and of all of them.
class AvatarCodesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The listing shown at first, as the codes page held it.
    Q_PROPERTY(AvatarCodeList listing READ listing WRITE setListing NOTIFY listingChanged)
    // How many codes to fetch on a refresh.
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    Q_PROPERTY(QString name READ name NOTIFY listingChanged)
    Q_PROPERTY(qint64 count READ count NOTIFY listingChanged)
    Q_PROPERTY(CreatorCodeListModel *model READ model CONSTANT)
    Q_PROPERTY(bool resettingAll READ resettingAll NOTIFY resettingAllChanged)

public:
    explicit AvatarCodesState(QObject *parent = nullptr);

    AvatarCodeList listing() const { return m_listing; }
    void setListing(const AvatarCodeList &listing);
    int limit() const { return m_limit; }
    void setLimit(int limit);
    QString name() const { return m_listing.name; }
    qint64 count() const { return m_listing.count; }
    CreatorCodeListModel *model() const { return m_model; }
    bool resettingAll() const { return m_resetAll.running(); }

    // Fetches every listing's codes with the page's limit and shows the
    // last one with this listing's id; without one, the listing stays.
    Q_INVOKABLE void refresh();
    // Marks every code of the listing unused, then refreshes. A refusal is
    // said on the error surface.
    Q_INVOKABLE void resetAll();
    // Marks the code at this row unused (shown at once), then refreshes.
    Q_INVOKABLE void resetCode(int row);

signals:
    void listingChanged();
    void limitChanged();
    void resettingAllChanged();
    // A refresh, reset or reset-all has ended; the page's indicator may
    // show the refresh that follows.
    void refreshWanted();

private:
    void show(AvatarCodeList listing);

    AvatarCodeList m_listing;
    int m_limit = 50;
    CreatorCodeListModel *m_model;
    PageTask m_refresh;
    PageTask m_resetAll;
    PageTask m_reset;
};
