#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace skyvane {

class SVNovemberCampaignGate;

// Stands between a window and its content: a progress indicator while the stored sign-in is
// restored, the terms gate while the signed-in member has not accepted the current terms, and
// otherwise the content behind the campaign gate. Signed-out people pass; views that need a member
// show the sign-in form themselves. The content is built each time both gates open and discarded
// when either closes.
class MacSessionGate : public QWidget {
    Q_OBJECT
public:
    enum class State { Restoring, Terms, Open };
    Q_ENUM(State)

    using ContentBuilder = std::function<QWidget*()>;

    explicit MacSessionGate(ContentBuilder content, QWidget* parent = nullptr);

    State state() const { return state_; }
    // The window's content while both gates are open, else null.
    QWidget* content() const;
    // What the gate shows now.
    QWidget* current() const { return current_; }

    static State stateForSession();

Q_SIGNALS:
    void stateChanged(skyvane::MacSessionGate::State state);
    // The content came or went, in this gate or in the campaign gate within it.
    void contentChanged();

private:
    void sync();
    void present(State state);

    ContentBuilder build_;
    State state_ = State::Restoring;
    QPointer<QWidget> current_;
    QPointer<SVNovemberCampaignGate> campaign_;
};

} // namespace skyvane
