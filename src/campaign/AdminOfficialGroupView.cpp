/*
 * Runs the administrator's page that shows the official group's QR code and replaces it with a
 * picked picture. load() fetches the current record into info_; a picked file goes through
 * intake(), which reads, decodes and checks it and leaves a PNG in pending_; runSubmit() uploads
 * that PNG together with the version of the record held. The three coroutines share these members,
 * and render() derives the widgets' state from them, so a change shows only once render() has run.
 * busy_ keeps an intake and an upload from overlapping, and after each wait the coroutines test
 * their token before they touch the page.
 */
#include "campaign/AdminOfficialGroupView.h"

#include "campaign/OfficialGroupQRView.h"
#include "campaign/SVOfficialGroupDialog.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "picture/BoundedImageDecode.h"
#include "ui/FileDialogs.h"
#include "ui/KeyedLoad.h"
#include "ui/MacGlass.h"
#include "ui/PageParts.h"
#include "ui/PickedFile.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <utility>

namespace skyvane {

namespace {

constexpr int kAdminGroupColumnWidth = 620;

// Holds the replacement picker in a function-local static, returned by reference so that
// setOfficialGroupImagePicker() can assign to it.
OfficialGroupImagePicker& officialGroupImagePicker() {
    static OfficialGroupImagePicker picker;
    return picker;
}

// What each half of the intake hands back across the thread: the picked file's bytes before the
// decode, the PNG to upload and its preview after it, or the text of the refusal.
struct OfficialGroupIntakeResult {
    QByteArray png;
    QImage preview;
    std::optional<QString> failure;
};

// Once the picture is decoded: its QR code's check and the PNG. Off the main thread.
OfficialGroupIntakeResult checkOfficialGroupPicture(const DecodedPicture& picked) {
    try {
        QImage decoded;
        // The call yields the PNG and also fills `decoded`, so it has to come before the preview
        // is taken from that picture.
        OfficialGroupIntakeResult result{officialGroupQRCodeOfPicture(picked.image, picked.decodedSize,
                                                                      kOfficialGroupMaxPNGBytes, &decoded),
                                         {},
                                         std::nullopt};
        // The preview is the picture the PNG was encoded from, kept here as the view keeps it: the
        // member's picture is decoded once, by a member's decoder, and the page never decodes the
        // PNG itself.
        result.preview = OfficialGroupQRView::keptPicture(decoded);
        return result;
    } catch (const APIError& error) {
        // A refusal travels back as text in the result, not as an exception, so intake() handles
        // the refusals of both worker stages in one place. The text is still untranslated;
        // intake() localises it on the main thread.
        return {
            {},
            {},
            error.message(),
        };
    } catch (const std::exception&) {
        return {{}, {}, QString::fromUtf8(kOfficialGroupInvalidImageText)};
    }
}

// Refuses a picked file from what the file system says of it, before anything is opened: a
// folder, a device or a pipe, an empty file, or one larger than an upload may be. Throws APIError
// with the untranslated text to show.
void checkPickedOfficialGroupImage(const QString& path) {
    try {
        checkPickedFile(path, kOfficialGroupMaxPNGBytes);
    } catch (const PickedFileError& error) {
        // Only the size problem has a text of its own; every other problem reads as an invalid
        // image.
        throw APIError::server(QString::fromUtf8(error.problem() == PickedFileProblem::TooLarge
                                                     ? kOfficialGroupTooLargeText
                                                     : kOfficialGroupInvalidImageText));
    }
    // QFileInfo::size() is also 0 for a file that does not exist, so one that vanished after the
    // check above is refused here too.
    if (QFileInfo(path).size() == 0)
        throw APIError::server(QString::fromUtf8(kOfficialGroupInvalidImageText));
}

// The picked file's bytes, at most as many as an upload may be. Throws like
// checkPickedOfficialGroupImage; it opens the file, so it runs off the main thread.
QByteArray readPickedOfficialGroupImage(const QString& path) {
    try {
        QByteArray bytes = readPickedFile(path, kOfficialGroupMaxPNGBytes);
        // An empty read and any problem other than TooLarge fall through to the invalid-image text
        // at the end. The size limit applies again here because the file can change between the
        // first check and this read.
        if (!bytes.isEmpty())
            return bytes;
    } catch (const PickedFileError& error) {
        if (error.problem() == PickedFileProblem::TooLarge)
            throw APIError::server(QString::fromUtf8(kOfficialGroupTooLargeText));
    }
    throw APIError::server(QString::fromUtf8(kOfficialGroupInvalidImageText));
}

// What the intake reads before the decode: the picked file's bytes, passed by their header, or the
// text of their refusal (in `failure`). Off the main thread.
OfficialGroupIntakeResult readOfficialGroupImageForIntake(const QString& path) {
    try {
        QByteArray bytes = readPickedOfficialGroupImage(path);
        // Throws for a header it refuses, which keeps those bytes from ever being queued for
        // decoding.
        refuseOfficialGroupQRCodeHeader(bytes);
        return {std::move(bytes), {}, std::nullopt};
    } catch (const APIError& error) {
        return {{}, {}, error.message()};
    }
}

std::optional<QString> chooseOfficialGroupImageFile(QWidget* parent) {
    // A picker that has been set replaces the dialog entirely; its empty answer counts as a
    // cancelled choice.
    if (officialGroupImagePicker())
        return officialGroupImagePicker()();
    QStringList patterns;
    // The filter lists what Qt's installed image plugins can read: png and jpg would give "(*.png
    // *.jpg)" after the localised word. It only narrows what the dialog offers; the contents are
    // checked later, in intake().
    for (const QByteArray& suffix : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(suffix));
    QFileDialog dialog(parent, localizedText(QStringLiteral("选择二维码")));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(localizedText(QStringLiteral("图片")) + QStringLiteral(" (") + patterns.join(u' ') +
                         u')');
    prepareFileDialog(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QLabel* makeAdminGroupLabel(QWidget* parent, TextStyle style, const QString& objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    applyTextStyle(label, style);
    return label;
}

} // namespace

// Setting an empty picker brings the file dialog back.
void setOfficialGroupImagePicker(OfficialGroupImagePicker picker) {
    officialGroupImagePicker() = std::move(picker);
}

// Builds the widgets without their texts. retranslate() fills those in and ends in render(), so it
// must stay the last call, after every widget the two of them use has been created.
AdminOfficialGroupView::AdminOfficialGroupView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AdminOfficialGroupView"));
    auto* column = new QWidget();
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(24, 24, 24, 24);
    rows->setSpacing(20);

    heading_ = makeAdminGroupLabel(column, TextStyle::LargeTitle, QStringLiteral("officialGroupHeading"));
    // The helper has already applied this style without a weight; the second call makes the
    // heading bold.
    applyTextStyle(heading_, TextStyle::LargeTitle, QFont::Bold);
    rows->addWidget(heading_);

    OfficialGroupQRView::Look look;
    look.cornerRadius = 20;
    look.symbolSize = 56;
    look.failureText = false;
    preview_ = new OfficialGroupQRView(look, column);
    preview_->setObjectName(QStringLiteral("officialGroupPreview"));
    preview_->setFixedHeight(260);
    rows->addWidget(preview_);

    times_ = new QWidget(column);
    auto* timeRows = new QGridLayout(times_);
    timeRows->setContentsMargins(0, 0, 0, 0);
    timeRows->setHorizontalSpacing(12);
    timeRows->setVerticalSpacing(8);
    uploadedTitle_ =
        makeAdminGroupLabel(times_, TextStyle::Subheadline, QStringLiteral("officialGroupUploadedTitle"));
    uploaded_ = makeAdminGroupLabel(times_, TextStyle::Subheadline, QStringLiteral("officialGroupUploaded"));
    expiresTitle_ =
        makeAdminGroupLabel(times_, TextStyle::Subheadline, QStringLiteral("officialGroupExpiresTitle"));
    expires_ = makeAdminGroupLabel(times_, TextStyle::Subheadline, QStringLiteral("officialGroupExpires"));
    expired_ = makeAdminGroupLabel(times_, TextStyle::Subheadline, QStringLiteral("officialGroupExpired"));
    timeRows->addWidget(uploadedTitle_, 0, 0);
    timeRows->addWidget(uploaded_, 0, 1);
    timeRows->addWidget(expiresTitle_, 1, 0);
    timeRows->addWidget(expires_, 1, 1);
    timeRows->addWidget(expired_, 2, 0, 1, 2);
    timeRows->setColumnStretch(1, 1);
    rows->addWidget(times_);

    note_ = makeAdminGroupLabel(column, TextStyle::Footnote, QStringLiteral("officialGroupNote"));
    rows->addWidget(note_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    // The helper hands back a progress bar for each button, but the page shows its busy state on
    // the submit button's bar alone, during an intake as well as an upload. This one is therefore
    // not kept.
    QProgressBar* pickProgress = nullptr;
    pick_ = makeOfficialGroupRowButton(column, QStringLiteral("officialGroupPick"), pickProgress, pickLabel_,
                                       TextStyle::Body, false, 13);
    submit_ = makeOfficialGroupRowButton(column, QStringLiteral("officialGroupSubmit"), submitProgress_,
                                         submitLabel_, TextStyle::Body, false, 13);
    for (MacPlainButton* button : {pick_, submit_}) {
        SVGroupGlass{GlassShape::capsule(), true}.apply(button);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button, 1);
    }
    rows->addLayout(buttons);

    messageLabel_ =
        makeAdminGroupLabel(column, TextStyle::Subheadline, QStringLiteral("officialGroupMessage"));
    rows->addWidget(messageLabel_);
    rows->addStretch(1);

    auto* scroll = makeCentredScrollArea(column, kAdminGroupColumnWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    connect(pick_, &QAbstractButton::clicked, this, &AdminOfficialGroupView::choose);
    connect(submit_, &QAbstractButton::clicked, this, &AdminOfficialGroupView::submit);
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, &AdminOfficialGroupView::refresh);

    // Each run passes its own token and the member it belongs to; load() compares that member with
    // the session once the answer is there.
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return load(run.token(), run.memberID()); });
    // The buttons depend on the signed-in user's role, so a change of user has to render the page
    // again.
    connect(&MacSession::shared(), &MacSession::userChanged, this, &AdminOfficialGroupView::render);

    retranslate();
}

// Cancels the token that intake() and runSubmit() took from tasks_. When either resumes after its
// wait, it sees this and leaves without touching the destroyed page's members.
AdminOfficialGroupView::~AdminOfficialGroupView() {
    tasks_.cancel();
}

bool AdminOfficialGroupView::adminSignedIn() {
    const std::optional<User>& user = MacSession::shared().user();
    return user && user->role == u"admin";
}

void AdminOfficialGroupView::refresh() {
    load_->reload();
}

// Drops the message, the picked file and the pending PNG before fetching, but keeps info_, so the
// code shown so far stays up meanwhile. loaded_ becomes true only after a successful answer, which
// keeps the submit button disabled during the fetch and after a failed one. Without an
// administrator signed in, nothing is changed or fetched.
QCoro::Task<void> AdminOfficialGroupView::load(CancellationToken token, std::optional<qint64> member) {
    if (!adminSignedIn())
        co_return;
    loaded_ = false;
    message_.reset();
    pending_.reset();
    selected_.reset();
    render();
    try {
        auto fetching = fetchOfficialGroup(token);
        std::optional<SVOfficialGroupInfo> record = co_await std::move(fetching);
        // The session can change while the request is out; an answer meant for an earlier member
        // is dropped without a message.
        if (token.isCancelled() || MacSession::shared().userID() != member)
            co_return;
        // An empty record counts as loaded too: render() then shows the symbol, and the first
        // upload goes out with version 0.
        info_ = std::move(record);
        loaded_ = true;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        if (token.isCancelled())
            co_return;
        message_ = localizedText(describeError(std::current_exception()));
    }
    render();
}

void AdminOfficialGroupView::choose() {
    if (busy_ || !adminSignedIn())
        return;
    const std::optional<QString> path = chooseOfficialGroupImageFile(this);
    // A cancelled choice leaves an earlier pick, its preview and the message as they were.
    if (path)
        pickFile(*path);
}

void AdminOfficialGroupView::pickFile(const QString& path) {
    selected_ = path;
    // The coroutine runs at once up to its first wait, so the page is already busy when this
    // returns. Letting the task object go does not stop it; the token from tasks_ does.
    auto intaking = intake(path);
    Q_UNUSED(intaking);
}

QCoro::Task<void> AdminOfficialGroupView::intake(QString path) {
    // Tested again although choose() has done so: the file dialog runs its own event loop, and the
    // user may have changed by the time it closes.
    if (!selected_ || busy_ || !adminSignedIn())
        co_return;
    const CancellationToken token = tasks_.token();
    const std::optional<qint64> member = MacSession::shared().userID();
    // Its decode is queued in this session: one that a sign-out ended while the file was read is not
    // decoded.
    const int session = decoderSession();
    setBusy(true);
    message_.reset();
    render();
    try {
        checkPickedOfficialGroupImage(path);
    } catch (const APIError& error) {
        message_ = localizedText(error.message());
        // message_ has to be set before this call, because the render() inside setBusy() is what
        // puts the text on the page.
        setBusy(false);
        co_return;
    }
    // The read and the check run off the main thread, so the page keeps answering with its busy
    // indicator whatever the file turns out to be; the decode of a photo of up to 24 megapixels
    // waits in the client's decode queue, holding no thread of the pool.
    QFuture<OfficialGroupIntakeResult> reading = QtConcurrent::run(readOfficialGroupImageForIntake, path);
    OfficialGroupIntakeResult result = co_await std::move(reading);
    if (token.isCancelled())
        co_return;
    // A refusal from the read skips the decode and the check and stays in `result` for the test
    // below. Otherwise `result` is replaced by the answer of the check.
    if (!result.failure) {
        // At this stage `png` still holds the picked file's raw bytes. They are moved out so that
        // the coroutine does not keep them in memory throughout the decode.
        auto decoding = queuePickedPicture(std::exchange(result.png, {}), 0, session);
        const DecodedPicture picked = co_await std::move(decoding);
        if (token.isCancelled())
            co_return;
        QFuture<OfficialGroupIntakeResult> checking = QtConcurrent::run(checkOfficialGroupPicture, picked);
        result = co_await std::move(checking);
        if (token.isCancelled())
            co_return;
    }
    if (result.failure) {
        message_ = localizedText(*result.failure);
    } else if (MacSession::shared().userID() == member) {
        // Kept only if the member who picked the file is still the one signed in. Otherwise the
        // result is dropped silently, and the busy state is still lifted below.
        pending_ = result.png;
        pendingPreview_ = result.preview;
    }
    setBusy(false);
}

void AdminOfficialGroupView::submit() {
    auto submitting = runSubmit();
    Q_UNUSED(submitting);
}

QCoro::Task<void> AdminOfficialGroupView::runSubmit() {
    if (!pending_ || busy_ || !adminSignedIn())
        co_return;
    const CancellationToken token = tasks_.token();
    const std::optional<qint64> member = MacSession::shared().userID();
    setBusy(true);
    message_.reset();
    render();
    // The upload names the version of the record it is to replace: 4 if info_ holds version 4, or
    // 0 if there is no record yet. It is read before the wait, during which info_ may change.
    const qint64 version = info_ ? info_->version : 0;
    try {
        auto uploading = uploadOfficialGroupQRCode(*pending_, version, token);
        std::optional<SVOfficialGroupInfo> record = co_await std::move(uploading);
        if (token.isCancelled())
            co_return;
        // An answer that arrives under a different member is not put on the page.
        if (MacSession::shared().userID() == member) {
            info_ = std::move(record);
            // Clearing pending_ disables the submit button and makes render() switch from the
            // local picture to the one the new record names.
            pending_.reset();
            selected_.reset();
            message_ = localizedText(QStringLiteral("已保存"));
        }
    } catch (const CancelledError&) {
        // With the page's own token cancelled, the page is going away and must not be touched. If
        // the token is still live, the request was cancelled elsewhere, so the page says so and
        // becomes usable again.
        if (token.isCancelled())
            co_return;
        message_ = localizedText(CancelledError().description());
    } catch (...) {
        if (token.isCancelled())
            co_return;
        // pending_ survives a failed upload, so the same picture can be submitted again without
        // picking it anew.
        message_ = localizedText(describeError(std::current_exception()));
    }
    setBusy(false);
}

// Renders before it emits, so whoever listens to busyChanged() finds the page already up to date.
// The signal goes out on every call, even when the value stays the same.
void AdminOfficialGroupView::setBusy(bool busy) {
    busy_ = busy;
    render();
    Q_EMIT busyChanged(busy);
}

void AdminOfficialGroupView::render() {
    // A picture waiting to be submitted takes precedence over the saved one. pending_ decides
    // this, not pendingPreview_, which still holds its last picture after pending_ has been reset.
    if (pending_)
        preview_->showImage(pendingPreview_);
    else if (!info_)
        preview_->showSymbol();
    else
        preview_->showURL(info_->imageURL());

    // Without a record the whole block is hidden, so the texts inside it need no clearing.
    times_->setVisible(info_.has_value());
    if (info_) {
        uploaded_->setText(info_->uploadedAt);
        expires_->setText(info_->expiresAt);
        expired_->setVisible(info_->isExpired);
    }
    const bool admin = adminSignedIn();
    pick_->setEnabled(!busy_ && admin);
    // Submitting needs both a checked PNG and a successful load, since the upload carries the
    // version that load brought.
    submit_->setEnabled(!busy_ && admin && pending_ && loaded_);
    submitProgress_->setVisible(busy_);
    messageLabel_->setVisible(message_.has_value());
    messageLabel_->setText(message_.value_or(QString()));
}

void AdminOfficialGroupView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change takes the same path because retranslate() also sets the label colours, and
    // the secondary ones are derived from this widget's palette.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

void AdminOfficialGroupView::retranslate() {
    const QString title = localizedText(QStringLiteral("官方群二维码"));
    setWindowTitle(title);
    heading_->setText(title);
    uploadedTitle_->setText(localizedText(QStringLiteral("提交时间")));
    expiresTitle_->setText(localizedText(QStringLiteral("到期时间")));
    expired_->setText(localizedText(QStringLiteral("二维码已过期，请及时更换")));
    // Starts from the label's own palette so that only the text colour is replaced.
    QPalette orange = expired_->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
    expired_->setPalette(orange);
    note_->setText(localizedText(QStringLiteral("提交7天后，系统会向管理员发送更换提醒。")));
    pickLabel_->setText(localizedText(QStringLiteral("选择二维码")));
    // The button's text sits in a separate label, so the button is given its accessible name
    // explicitly.
    pick_->setAccessibleName(pickLabel_->text());
    submitLabel_->setText(localizedText(QStringLiteral("提交")));
    submit_->setAccessibleName(submitLabel_->text());
    for (QLabel* label : {uploadedTitle_, note_, messageLabel_})
        applySecondaryTextColor(label, palette());
    // Comes last to bring back what depends on state, such as the record's times and which parts
    // are visible.
    render();
}

} // namespace skyvane
