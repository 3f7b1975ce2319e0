#pragma once

#include "admin/MacHotspotEditor.h"
#include "model/DiscoveryRecords.h"
#include "net/CancellationToken.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

class QScrollArea;
class QSplitter;

class QTableView;
class QToolButton;
class QVBoxLayout;

namespace skyvane {

class KeyedLoad;
class MacActionState;

// "已上架" when the hotspot holds a slot, else "已下架" (keys of the lookup).
QString hotspotStatusKey(const MacHotspot& topic);
// The picture of the first photo: its thumbnail, else its medium image; none without photos.
std::optional<QUrl> hotspotCoverURL(const MacHotspot& topic);
// "交换位置" is offered for a published selection while exactly two hotspots are published.
bool hotspotSwapOffered(const QList<MacHotspot>& items, const MacHotspot* selected);

class AdminHotspotsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, RegistrationsColumn, StatusColumn, ColumnCount };
    static constexpr int kHotspotIDRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;
    const QList<MacHotspot>& hotspots() const { return hotspots_; }
    void setHotspots(QList<MacHotspot> hotspots);
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<MacHotspot> hotspots_;
};

// Orders the rows by title: by code points until the title's header is first clicked, then by the
// interface language's collation, either way up. Equal titles keep the server's order.
class AdminHotspotsSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    bool localized() const { return localized_; }
    // The title header was clicked: the first click switches to the localised ascending order,
    // each later one turns it around.
    void titleHeaderClicked();
    void resort();

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool localized_ = false;
};

// The staff console's hotspots: every hotspot in a table, the chosen one in detail beside it, and
// the toolbar that writes, publishes, unpublishes and swaps them. Every load and change runs
// through the page's action state; the editor sheet has its own.
class MacAdminHotspots : public QWidget {
    Q_OBJECT
public:
    struct HotspotEditorRoute {
        QUuid id = QUuid::createUuid(); // each opening builds a fresh editor
        std::optional<MacHotspot> topic;
    };

    static constexpr int kImageLimit = 960;
    static constexpr int kImageHeight = 210;

    explicit MacAdminHotspots(QWidget* parent = nullptr);
    ~MacAdminHotspots() override;

    const QList<MacHotspot>& items() const { return model_->hotspots(); }
    std::optional<qint64> selection() const { return selection_; }
    void setSelection(std::optional<qint64> id);
    // The listed hotspot of the selection, if it is still listed.
    const MacHotspot* selectedTopic() const;
    const std::optional<HotspotEditorRoute>& editorRoute() const { return editor_; }
    MacHotspotEditor* editor() const { return editorSheet_; }
    const std::optional<MacHotspot>& removal() const { return removal_; }
    MacActionState* action() const { return action_; }

    // Replaces the list with the server's; throws its refusal ("加载失败" without a message).
    QCoro::Task<void> load(CancellationToken cancel = {});
    // "publish", "swap" or "unpublish" of a hotspot as last loaded; throws "操作失败" refusals.
    QCoro::Task<void> update(QString action, MacHotspot topic);
    // The toolbar's buttons, for the selected topic where they need one.
    void openEditor(std::optional<MacHotspot> topic);
    void togglePublication();
    void confirmUnpublish();
    void swapSelected();
    void refresh();
    // The editor saved: the list the server returned.
    void applyItems(QList<MacHotspot> items);

    QTableView* table() const { return table_; }
    AdminHotspotsSortProxy* sortedModel() const { return proxy_; }
    QToolButton* newButton() const { return new_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* publicationButton() const { return publication_; }
    QToolButton* swapButton() const { return swap_; }
    QToolButton* refreshButton() const { return refresh_; }
    QWidget* detailPane() const { return detailStack_; }
    QMessageBox* confirmation() const { return confirmation_; }
    // The titles in the order the table shows them.
    QStringList shownTitles() const;

Q_SIGNALS:
    void itemsChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void runAction(std::function<QCoro::Task<void>()> work);
    void rebuildDetail();
    void syncChrome();
    void syncTableSelection();
    void retranslate();

    MacActionState* action_;
    AdminHotspotsModel* model_;
    AdminHotspotsSortProxy* proxy_;
    std::optional<qint64> selection_;
    std::optional<HotspotEditorRoute> editor_;
    QPointer<MacHotspotEditor> editorSheet_;
    std::optional<MacHotspot> removal_;
    QPointer<QMessageBox> confirmation_;

    QLabel* title_;
    QToolButton* new_;
    QToolButton* edit_;
    QToolButton* publication_;
    QToolButton* swap_;
    QToolButton* refresh_;
    QSplitter* splitter_;
    QTableView* table_;
    QStackedWidget* detailStack_;
    QWidget* emptyDetail_;
    QScrollArea* detailScroll_;
    QWidget* detail_;
    QVBoxLayout* detailLayout_;
    KeyedLoad* load_;
};

} // namespace skyvane
