/*
 * Carries a read intent's answer from the moment it is made to where it is shown. readIntentResult
 * saves the answer and hands on its text and id; presentAnswerSnippet and answerSnippetText look
 * that id up again later, so both must cope with an answer that has gone meanwhile, and both fall
 * back to the same expired text. A window holds its own copy of the answer, so it goes on showing
 * it after the store has dropped the entry. Since the store is main thread only, so are these
 * functions.
 */
#include "intents/SVIntentAnswerView.h"

#include "intents/SVIntent.h"
#include "intents/SVIntentText.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kAnswerViewSpacing = 14;
constexpr int kAnswerViewWidth = 380;

const QString& expiredAnswerKey() {
    static const QString key = QStringLiteral("结果已过期，请重新查询。");
    return key;
}

void decorateSnippetWindow(QWidget* window) {
    // The window has no parent to delete it, so closing it does. A caller must not use the pointer
    // from presentAnswerSnippet after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(intentText(QStringLiteral("Skyvane 查询结果")));
    window->setObjectName(QStringLiteral("answerSnippet"));
}

} // namespace

SVIntentAnswerView::SVIntentAnswerView(SVIntentAnswer answer, QWidget* parent)
    : QWidget(parent), answer_(std::move(answer)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(kAnswerViewSpacing);

    auto* title = new QLabel(intentText(titleKey(answer_.kind)), this);
    title->setObjectName(QStringLiteral("answerTitle"));
    title->setTextFormat(Qt::PlainText);
    applyTextStyle(title, TextStyle::Headline);
    layout->addWidget(title);

    // The sentence was written in the intents' language when it was made: shown as it is.
    auto* text = new QLabel(answer_.text, this);
    text->setObjectName(QStringLiteral("answerText"));
    // QLabel would otherwise guess the format from the content, and an answer containing "<b>"
    // would lose those characters to markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyTextStyle(text, TextStyle::Body);
    layout->addWidget(text);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    openButton_ = new QPushButton(symbolIcon(QStringLiteral("arrow.up.forward.app")),
                                  intentText(QStringLiteral("在 Skyvane 中查看")), this);
    openButton_->setObjectName(QStringLiteral("openAnswerPage"));
    openButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(openButton_);
    // The one thing to do here: Space opens the page at once.
    setFocusProxy(openButton_);

    // The page value is worked out now and captured by value, so a click does not read answer_
    // again.
    connect(openButton_, &QPushButton::clicked, this, [page = pageValue(answer_)] {
        auto running = runIntent(QStringLiteral("SVOpenAnswerPageIntent"), {{QStringLiteral("page"), page}});
        Q_UNUSED(running);
    });
    setMinimumWidth(kAnswerViewWidth);
}

SVIntentOutcome readIntentResult(SVIntentAnswer answer) {
    // Copied first, because the move into the store on the next line leaves answer.text
    // unspecified.
    const QString text = answer.text;
    const QString id = SVIntentAnswerStore::shared().save(std::move(answer));
    SVIntentOutcome outcome = SVIntentOutcome::said(text);
    outcome.snippetAnswerID = id;
    return outcome;
}

QWidget* presentAnswerSnippet(const QString& answerID) {
    QWidget* window = nullptr;
    if (const std::optional<SVIntentAnswer> answer = SVIntentAnswerStore::shared().answer(answerID)) {
        window = new SVIntentAnswerView(*answer);
    } else {
        window = new QWidget();
        auto* layout = new QVBoxLayout(window);
        auto* expired = new QLabel(intentText(expiredAnswerKey()), window);
        expired->setObjectName(QStringLiteral("answerExpired"));
        expired->setTextFormat(Qt::PlainText);
        layout->addWidget(expired);
    }
    decorateSnippetWindow(window);
    // The size must be settled before centring, which uses rect(). A 380x200 window on a 1920x1080
    // area at the origin has centres (189, 99) and (959, 539), so it moves to (770, 440).
    window->adjustSize();
    // Over the middle of the screen, where the eye is after running the command.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QString answerSnippetText(const QString& answerID) {
    const std::optional<SVIntentAnswer> answer = SVIntentAnswerStore::shared().answer(answerID);
    if (!answer)
        return intentText(expiredAnswerKey());
    // The title is translated at the time of this call, while the answer's text stays in the
    // language it was saved in.
    return intentText(titleKey(answer->kind)) + u'\n' + answer->text;
}

} // namespace skyvane
