#pragma once

#include "model/DiscoveryRecords.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace skyvane {

class MacActionState;

// The registrations of a hotspot as one line, joined by a comma and a space.
QString hotspotRegistrationsText(const MacHotspot& topic);
// A title and a text that are more than white space and line breaks.
bool hotspotTextsComplete(const QString& title, const QString& body);

// The sheet that writes a hotspot: a new one when it has no topic. It fills itself from the topic,
// sends the texts exactly as typed, hands the server's new list to `saved` and closes; a failure
// keeps it open with what was typed and shows in its own alert.
class MacHotspotEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 650;
    static constexpr int kHeight = 500;
    static constexpr int kBodyMinimumHeight = 240;

    using Saved = std::function<void(QList<MacHotspot>)>;

    MacHotspotEditor(std::optional<MacHotspot> topic, Saved saved, QWidget* parent = nullptr);

    const std::optional<MacHotspot>& topic() const { return topic_; }
    MacActionState* action() const { return action_; }
    bool canSave() const;
    // Sends the hotspot; throws the server's refusal ("保存失败" when it gives no message).
    QCoro::Task<void> save();

    QLineEdit* titleField() const { return title_; }
    QLineEdit* registrationsField() const { return registrations_; }
    QPlainTextEdit* bodyField() const { return body_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }

private:
    void syncSave();

    std::optional<MacHotspot> topic_;
    Saved saved_;
    MacActionState* action_;
    QLineEdit* title_;
    QLineEdit* registrations_;
    QPlainTextEdit* body_;
    QPushButton* cancel_;
    QPushButton* save_;
};

} // namespace skyvane
