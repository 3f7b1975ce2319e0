/*
 * Shows a customer-service page with a thread list beside the chosen thread, plus a sheet for
 * opening a new one. A load fills the thread list held by the page, rebuilds the rows from it and
 * then settles the detail pane; a selection goes through that same last step. Rows are matched to
 * threads by id, so a choice survives a reload. The page and its sheet share one action object,
 * which carries the busy state and the failure text. Work that resumes after a server call first
 * checks that the page still exists, and a load also checks that the same member is signed in.
 */
#include "community/MacSupportView.h"

#include "community/MacSupportThread.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/KeyedLoad.h"
#include "ui/MacActionState.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/PageParts.h"
#include "ui/SendKeyHint.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kSupportListMin = 240;
constexpr int kSupportListIdeal = 300;
constexpr int kSupportListMax = 400;
constexpr int kSupportDetailMin = 400;
constexpr int kSupportDot = 6;
constexpr int kSupportComposerWidth = 500;

// The title travels in Qt::DisplayRole. These roles start above Qt::UserRole to stay clear of the
// ones Qt itself uses.
enum SupportRowRole { SupportIDRole = Qt::UserRole + 1, SupportPreviewRole, SupportUnreadRole };

// Swaps one character for one space, so the length is kept: "a\r\nb" becomes "a", two spaces, "b".
// Without this, a separator inside the text could force a line break in the preview layout. The
// argument is a copy, so the caller's string is untouched.
QString supportOneLine(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

// A thread row: the title and the unread dot over at most two lines of the last message.
class SupportThreadDelegate : public QStyledItemDelegate {
public:
    explicit SupportThreadDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {}

    // The height mirrors what paint() lays out: headline, a gap of 6, two callout lines, and 16
    // for the 8 pixel margins above and below. With a headline of 16 and a callout spacing of 15
    // that is 16 + 6 + 30 + 16 = 68. Change both methods together.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {200, QFontMetrics(textStyleFont(TextStyle::Headline)).height() + 6 +
                         2 * QFontMetrics(textStyleFont(TextStyle::Callout)).lineSpacing() + 16};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // With the text removed, the style draws just the row background and selection; the title
        // and preview are drawn by hand below.
        background.text.clear();
        view_->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, view_);
        const bool selected = option.state & QStyle::State_Selected;
        const QRect rect = option.rect.adjusted(10, 8, -10, -8);
        int right = rect.right();
        painter->setRenderHint(QPainter::Antialiasing);
        if (index.data(SupportUnreadRole).toBool()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(selected ? option.palette.color(QPalette::HighlightedText)
                                       : option.palette.color(QPalette::Highlight));
            const int lineHeight = QFontMetrics(textStyleFont(TextStyle::Headline)).height();
            // Centres the dot on the title line: for a line height of 16 it sits (16 - 6) / 2 = 5
            // pixels below the top.
            painter->drawEllipse(QRect(right - kSupportDot, rect.top() + (lineHeight - kSupportDot) / 2,
                                       kSupportDot, kSupportDot));
            // Narrows the title so that it cannot run under the dot. In a row 280 wide starting at
            // 0, the title gets 259 pixels without a dot and 245 with one.
            right -= kSupportDot + 8;
        }
        painter->setFont(textStyleFont(TextStyle::Headline));
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::Text));
        const int titleWidth = std::max(0, right - rect.left());
        const QString title = supportOneLine(index.data(Qt::DisplayRole).toString());
        painter->drawText(QRect(rect.left(), rect.top(), titleWidth, painter->fontMetrics().height()),
                          Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(title, Qt::ElideRight, titleWidth));
        const int top = rect.top() + painter->fontMetrics().height() + 6;
        const QFont callout = textStyleFont(TextStyle::Callout);
        painter->setFont(callout);
        // A selected row keeps the highlighted-text pen set for the title, since the secondary
        // colour is meant for the normal background.
        if (!selected)
            painter->setPen(secondaryTextColor(option.palette));
        // Two lines at most, the second elided.
        const QString preview = supportOneLine(index.data(SupportPreviewRole).toString().left(1000));
        // The layout serves to find where the first line breaks; the drawing itself is done by the
        // painter. The cut to 1000 characters above bounds the work for a long message.
        QTextLayout layout(preview, callout);
        layout.beginLayout();
        const QFontMetrics metrics(callout);
        int y = top;
        for (int line = 0; line < 2; ++line) {
            QTextLine text = layout.createLine();
            // A preview that fits on one line has no second line, which ends the loop here.
            if (!text.isValid())
                break;
            // The width has to be set before textLength() is read, because it decides how much
            // text the line takes.
            text.setLineWidth(rect.width());
            if (line == 1) {
                // Takes everything from the second line's start, not just what fits on it, so that
                // elidedText() sees the overflow and adds the ellipsis.
                const QString rest = preview.mid(text.textStart());
                painter->drawText(QRect(rect.left(), y, rect.width(), metrics.height()), Qt::TextSingleLine,
                                  metrics.elidedText(rest, Qt::ElideRight, rect.width()));
            } else {
                painter->drawText(QRect(rect.left(), y, rect.width(), metrics.height()), Qt::TextSingleLine,
                                  preview.mid(text.textStart(), text.textLength()));
            }
            y += metrics.lineSpacing();
        }
        layout.endLayout();
        painter->restore();
    }

private:
    QListView* view_;
};

} // namespace

MacSupportComposer::MacSupportComposer(MacSupportView* page, MacActionState* action)
    : QDialog(page), action_(action), editor_(new QPlainTextEdit(this)),
      message_(makeStyledLabel(QString(), TextStyle::Caption, this)), cancel_(new QPushButton(this)),
      submit_(new QPushButton(this)) {
    setObjectName(QStringLiteral("supportComposer"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kSupportComposerWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    layout->addWidget(makeStyledLabel(localizedText(QStringLiteral("新建反馈")), TextStyle::Headline, this));
    editor_->setMinimumHeight(160);
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); }"));
    layout->addWidget(editor_);
    layout->addWidget(new SendKeyHint(ComposeField::MultiLine, this));
    // The submit button is handed over as the target, so its enabled state, kept by sync(),
    // matters here too.
    sendOnControlReturn(this, submit_);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #d70015;"));
    layout->addWidget(message_);
    auto* buttons = new QHBoxLayout();
    cancel_->setText(localizedText(QStringLiteral("取消")));
    submit_->setText(localizedText(QStringLiteral("提交")));
    submit_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(submit_);
    layout->addLayout(buttons);
    setWindowTitle(localizedText(QStringLiteral("新建反馈")));
    connect(cancel_, &QPushButton::clicked, this, &MacSupportComposer::reject);
    // The task starts running when called and goes on after the local handle is dropped, so the
    // click handler returns without waiting for the server.
    connect(submit_, &QPushButton::clicked, page, [page] { auto submitting = page->submit(); });
    connect(editor_, &QPlainTextEdit::textChanged, this, &MacSupportComposer::sync);
    // The action belongs to the page, so a failed load also puts its message in this sheet.
    connect(action_, &MacActionState::busyChanged, this, &MacSupportComposer::sync);
    connect(action_, &MacActionState::messageChanged, this, &MacSupportComposer::sync);
    // Sets the starting state: the editor is empty, so submitting is disabled until something is
    // typed.
    sync();
}

// Escape and the window's close button also end up here in QDialog, so this one test holds the
// sheet open during a running action. accept() does not pass through it.
void MacSupportComposer::reject() {
    if (action_->busy())
        return;
    QDialog::reject();
}

void MacSupportComposer::sync() {
    const bool busy = action_->busy();
    editor_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    // Trimming is for the test alone: blank lines cannot be submitted, but submit() sends the text
    // with its outer spaces intact.
    submit_->setEnabled(!busy && !editor_->toPlainText().trimmed().isEmpty());
    message_->setText(action_->message().value_or(QString()));
    message_->setVisible(action_->message().has_value());
}

MacSupportView::MacSupportView(bool staff, QWidget* parent)
    : QWidget(parent), staff_(staff), action_(new MacActionState(this)), refresh_(new QPushButton(this)),
      splitter_(new QSplitter(Qt::Horizontal, this)), list_(new QListView()),
      rows_(new QStandardItemModel(this)), detail_(new QStackedWidget()),
      empty_(new MacContentUnavailableView(QStringLiteral("选择会话"),
                                           QStringLiteral("bubble.left.and.bubble.right"))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QHBoxLayout();
    toolbar->setContentsMargins(12, 8, 12, 8);
    toolbar->addStretch(1);
    // On a staff page compose_ stays null, so code that uses it must test it first.
    if (!staff_) {
        compose_ = new QPushButton(this);
        compose_->setObjectName(QStringLiteral("supportCompose"));
        compose_->setIcon(symbolIcon(QStringLiteral("square.and.pencil")));
        connect(compose_, &QPushButton::clicked, this, &MacSupportView::openComposer);
        toolbar->addWidget(compose_);
    }
    refresh_->setObjectName(QStringLiteral("supportRefresh"));
    refresh_->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    toolbar->addWidget(refresh_);
    layout->addLayout(toolbar);

    list_->setObjectName(QStringLiteral("supportThreadList"));
    list_->setModel(rows_);
    list_->setItemDelegate(new SupportThreadDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setUniformItemSizes(true);
    list_->setMinimumWidth(kSupportListMin);
    list_->setMaximumWidth(kSupportListMax);
    detail_->setMinimumWidth(kSupportDetailMin);
    detail_->addWidget(empty_);
    // The list and the detail stack were created without a parent; the splitter takes ownership of
    // them here.
    splitter_->addWidget(list_);
    splitter_->addWidget(detail_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kSupportListIdeal, 700});
    layout->addWidget(splitter_, 1);

    // Must follow setModel(), which gives the view a new selection model. Refilling rows_ keeps
    // that model, so the connection lasts.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid())
                    setSelection(index.data(SupportIDRole).toLongLong());
            });
    connect(refresh_, &QPushButton::clicked, this, [this] { auto loading = load(); });
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) -> QCoro::Task<void> {
        auto loading = load(run.token());
        co_await std::move(loading);
    });
    // Another member's threads and selection leave at once; the keyed load fetches the new ones.
    connect(&MacSession::shared(), &MacSession::userChanged, this, [this] {
        threads_.clear();
        selection_.reset();
        showThreads();
    });
    new ActionAlert(this, action_);
    retranslate();
    showDetail();
}

// The confirmation is tied to a member id, so it lapses without being reset: confirmed for 7, it
// answers false once 8 signs in, until a load confirms 8. The middle test is needed because two
// empty optionals compare equal.
bool MacSupportView::staffConfirmed() const {
    return staff_ && staffConfirmedFor_ && MacSession::shared().userID() == staffConfirmedFor_;
}

void MacSupportView::setSelection(std::optional<qint64> id) {
    selection_ = id;
    showDetail();
}

MacSupportComposer* MacSupportView::openComposer() {
    if (staff_)
        return nullptr;
    if (!composer_)
        composer_ = new MacSupportComposer(this, action_);
    composer_->open();
    composer_->editor()->setFocus();
    return composer_;
}

// Replaces the held threads on success; on a failure they stay and the message goes to the action.
// The member is noted before the first wait, so an answer that arrives after a change of member is
// dropped. Exceptions are caught here and do not reach the caller.
QCoro::Task<void> MacSupportView::load(CancellationToken cancel) {
    QPointer<MacSupportView> self(this);
    const std::optional<qint64> member = MacSession::shared().userID();
    const bool staff = staff_;
    try {
        QList<CSThread> threads;
        if (staff) {
            auto asking = CSAPI::status(cancel);
            const CSAPI::Status status = co_await std::move(asking);
            // Stored even when this load has been cancelled, as the answer still holds for that
            // member. A refusal erases an earlier confirmation, while a failed request leaves it
            // as it was.
            if (self && MacSession::shared().userID() == member)
                self->staffConfirmedFor_ = status.canStaff ? member : std::nullopt;
            // Only reported: the member stays signed in, the server stays the judge.
            if (!status.canStaff)
                throw APIError::unauthorized();
            auto listing = CSAPI::staffThreads(cancel);
            CSAPI::StaffThreads answer = co_await std::move(listing);
            threads = std::move(answer.threads);
        } else {
            auto listing = CSAPI::myThreads(cancel);
            threads = co_await std::move(listing);
        }
        // The page is tested first, since nothing of it may be touched once it is gone.
        if (!self || cancel.isCancelled() || MacSession::shared().userID() != member)
            co_return;
        self->threads_ = std::move(threads);
        self->showThreads();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self && !cancel.isCancelled() && MacSession::shared().userID() == member)
            self->action_->setMessage(describeError(failure));
    }
}

QCoro::Task<void> MacSupportView::submit() {
    QPointer<MacSupportView> self(this);
    if (!composer_)
        co_return;
    // Copied before the wait, so the request does not depend on the editor afterwards.
    const QString text = composer_->editor()->toPlainText();
    auto running = action_->run([self, text]() -> QCoro::Task<void> {
        auto creating = CSAPI::createThread(text);
        const CSThread created = co_await std::move(creating);
        if (!self)
            co_return;
        // Reached only when the thread was created; an exception skips this and leaves the sheet
        // open with its text. accept() is used because reject() refuses while the action is busy.
        self->composer_->editor()->clear();
        self->composer_->accept();
        auto reloading = self->load();
        co_await std::move(reloading);
        // load() reports its own failure, so this runs even if the reload failed. The new id is
        // then not in the list and the empty page shows, but the selection is remembered and opens
        // with the next load that contains it.
        if (self)
            self->setSelection(created.id);
    });
    co_await std::move(running);
}

// Clearing the model also loses the list's current row, so showDetail() must come last to restore
// it from selection_.
void MacSupportView::showThreads() {
    rows_->clear();
    for (const CSThread& thread : std::as_const(threads_)) {
        auto* item = new QStandardItem(thread.title.isEmpty() ? localizedText(QStringLiteral("客服反馈"))
                                                              : thread.title);
        item->setData(thread.id, SupportIDRole);
        item->setData(thread.lastMessagePreview, SupportPreviewRole);
        item->setData(thread.hasUnreadDot, SupportUnreadRole);
        item->setToolTip(plainToolTip(thread.title));
        rows_->appendRow(item);
    }
    showDetail();
}

// Brings the list and the detail pane in line with selection_. With threads 12, 9 and 4 and
// selection 9, row 1 is highlighted and thread 9 shown; with selection 7 no row matches and the
// empty page shows, while selection_ stays 7.
void MacSupportView::showDetail() {
    std::optional<qint64> shown;
    int row = -1;
    for (int i = 0; selection_ && i < threads_.size(); ++i) {
        if (threads_[i].id == *selection_) {
            shown = selection_;
            row = i;
        }
    }
    {
        // Without the block, setting the current row would call setSelection() and re-enter this
        // method. The view misses the change signals as well, hence the explicit repaint below.
        QSignalBlocker block(list_->selectionModel());
        if (row < 0)
            list_->selectionModel()->clearSelection();
        else
            list_->selectionModel()->setCurrentIndex(rows_->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect);
    }
    list_->viewport()->update();
    // Keeps the existing thread view when the same thread is still shown, so a refresh of the list
    // does not discard a half-typed answer.
    if (shown == shownID_ && (threadView_ != nullptr) == shown.has_value())
        return;
    shownID_ = shown;
    if (threadView_) {
        detail_->removeWidget(threadView_);
        // removeWidget() does not delete the view. Deletion waits for the event loop, in case one
        // of the view's own handlers is still on the stack.
        threadView_->deleteLater();
        threadView_ = nullptr;
    }
    if (!shown) {
        detail_->setCurrentWidget(empty_);
        return;
    }
    // A fresh thread view for each selection: its messages and line start empty.
    threadView_ = new MacSupportThread(*shown, staff_);
    // Passes a question rather than a value, so the thread view gets the current answer each time
    // it asks, and false once the page is gone.
    threadView_->setStaffConfirmed(
        [self = QPointer<MacSupportView>(this)] { return self && self->staffConfirmed(); });
    detail_->addWidget(threadView_);
    detail_->setCurrentWidget(threadView_);
}

void MacSupportView::retranslate() {
    const QString title = localizedText(staff_ ? QStringLiteral("客服处理") : QStringLiteral("客服反馈"));
    // The window or the console shows it as the page's title.
    setWindowTitle(title);
    if (compose_)
        compose_->setText(localizedText(QStringLiteral("新建反馈")));
    refresh_->setText(localizedText(QStringLiteral("刷新")));
}

void MacSupportView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The fallback title of an untitled thread is stored in its row, so the rows are rebuilt
        // to translate it. The open thread view survives, as its id is unchanged.
        showThreads();
    }
}

} // namespace skyvane
