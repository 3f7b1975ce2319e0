/*
 * Fills a fixed-size dialog from an optional hotspot record and sends its title, text and
 * registrations to the server. Edits to the title or text and changes of the action's busy state
 * lead to syncSave, which opens or closes the save button through canSave. A click hands save() to
 * MacActionState, the same object the alert is attached to, so an error thrown there leaves the
 * dialog open. On success the callback gets the reply's list first and the dialog accepts
 * afterwards.
 */
#include "admin/MacHotspotEditor.h"

#include "admin/AdminHotspotsAPI.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "ui/MacActionState.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

QString hotspotRegistrationsText(const MacHotspot& topic) {
    return topic.registrations.join(QStringLiteral(", "));
}

bool hotspotTextsComplete(const QString& title, const QString& body) {
    // Trimming serves the check alone: a title of two spaces fails, while " a " passes and is
    // still sent with its spaces.
    return !title.trimmed().isEmpty() && !body.trimmed().isEmpty();
}

MacHotspotEditor::MacHotspotEditor(std::optional<MacHotspot> topic, Saved saved, QWidget* parent)
    : QDialog(parent), topic_(std::move(topic)), saved_(std::move(saved)), action_(new MacActionState(this)),
      title_(new QLineEdit(this)), registrations_(new QLineEdit(this)), body_(new QPlainTextEdit(this)),
      cancel_(new QPushButton(localizedLabel(QStringLiteral("取消")), this)),
      save_(new QPushButton(localizedLabel(QStringLiteral("保存")), this)) {
    setObjectName(QStringLiteral("MacHotspotEditor"));
    setWindowTitle(localizedText(topic_ ? QStringLiteral("编辑") : QStringLiteral("新建热点")));
    setFixedSize(kWidth, kHeight);
    new ActionAlert(this, action_);

    title_->setObjectName(QStringLiteral("hotspotTitle"));
    registrations_->setObjectName(QStringLiteral("hotspotRegistrations"));
    body_->setObjectName(QStringLiteral("hotspotBody"));
    body_->setMinimumHeight(kBodyMinimumHeight);
    body_->setTabChangesFocus(true);
    cancel_->setObjectName(QStringLiteral("hotspotCancel"));
    save_->setObjectName(QStringLiteral("hotspotSave"));
    save_->setDefault(true);
    // The fields are filled before textChanged is connected, so nothing reacts yet; the syncSave()
    // that ends the constructor sets the button's first state.
    if (topic_) {
        title_->setText(topic_->title);
        registrations_->setText(hotspotRegistrationsText(*topic_));
        body_->setPlainText(topic_->body);
    }

    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(localizedText(QStringLiteral("标题")), title_);
    form->addRow(localizedText(QStringLiteral("注册号（多个用逗号分隔）")), registrations_);
    form->addRow(body_);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (!canSave())
            return;
        // The task starts at once and runs on without its handle, which is why the result may be
        // dropped.
        auto running = action_->run([this] { return save(); });
        Q_UNUSED(running);
    });
    connect(title_, &QLineEdit::textChanged, this, &MacHotspotEditor::syncSave);
    connect(body_, &QPlainTextEdit::textChanged, this, &MacHotspotEditor::syncSave);
    connect(action_, &MacActionState::busyChanged, this, &MacHotspotEditor::syncSave);
    syncSave();
}

bool MacHotspotEditor::canSave() const {
    return !action_->busy() && hotspotTextsComplete(title_->text(), body_->toPlainText());
}

void MacHotspotEditor::syncSave() {
    save_->setEnabled(canSave());
}

QCoro::Task<void> MacHotspotEditor::save() {
    // The dialog can be destroyed while the request is out, so members are touched after the await
    // only once this pointer has been checked.
    QPointer<MacHotspotEditor> self(this);
    // A new hotspot goes out with id 0 and version 0; an existing one sends back the version it
    // was opened with.
    auto saving = AdminHotspotsAPI::save(topic_ ? topic_->id : 0, topic_ ? topic_->version : 0,
                                         title_->text(), body_->toPlainText(), registrations_->text());
    MacHotspots reply = co_await std::move(saving);
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("保存失败"))));
    if (!self)
        co_return;
    // A successful reply without a list reaches the callback as an empty list.
    if (self->saved_)
        self->saved_(reply.data.value_or(QList<MacHotspot>()));
    self->accept();
}

} // namespace skyvane
