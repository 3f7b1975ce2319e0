#pragma once

#include "intents/SVIntentAnswer.h"

#include <QWidget>

class QPushButton;

namespace skyvane {

struct SVIntentOutcome;

// The snippet of one answer, as a small window of the client: the kind's title, the answer, and
// the button that opens the matching page of the application.
class SVIntentAnswerView : public QWidget {
    Q_OBJECT
public:
    explicit SVIntentAnswerView(SVIntentAnswer answer, QWidget* parent = nullptr);

    const SVIntentAnswer& answer() const { return answer_; }
    QPushButton* openButton() const { return openButton_; }

private:
    SVIntentAnswer answer_;
    QPushButton* openButton_ = nullptr;
};

// Keeps the answer for its snippet and builds the read intent's result: the answer text as value
// and dialog, and the snippet's answer id.
SVIntentOutcome readIntentResult(SVIntentAnswer answer);

// What SVAnswerSnippetIntent shows for an answer id: the answer's view, or the text that it has
// expired; opened as a window of its own, which closes itself when closed.
QWidget* presentAnswerSnippet(const QString& answerID);
// The expired text, or the kind's title and the answer, for a run without windows.
QString answerSnippetText(const QString& answerID);

} // namespace skyvane
