#pragma once

#include "account/SVNativeLegalDocument.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;

namespace skyvane {

class MacNavigationStack;

// The legal documents viewer: a list of the three documents, each pushed as a page of its own
// over the list on a navigation stack of its own. Each row shows a disclosure sign: it opens a
// page. A document the resource does not hold shows "无法加载".
class MacLegalDocuments : public QWidget {
    Q_OBJECT
public:
    // Shows the documents of the application's resource.
    explicit MacLegalDocuments(QWidget* parent = nullptr);
    // Shows the given documents instead.
    explicit MacLegalDocuments(QList<SVNativeLegalDocument> documents, QWidget* parent = nullptr);

    void openDocument(SVNativeLegalDocumentKind kind);
    void showList();
    // A host that titles the viewer itself hides the list's own title, so it is not shown twice.
    void setListTitleVisible(bool visible);
    // The document page shown, none while the list is shown.
    std::optional<SVNativeLegalDocumentKind> openKind() const { return open_; }

Q_SIGNALS:
    // A document page opened or the list came back.
    void pageChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QWidget* buildPage(SVNativeLegalDocumentKind kind);

    QList<SVNativeLegalDocument> documents_;
    std::optional<SVNativeLegalDocumentKind> open_;
    MacNavigationStack* navigation_;
    QLabel* listTitle_;
    QListWidget* list_;
};

} // namespace skyvane
