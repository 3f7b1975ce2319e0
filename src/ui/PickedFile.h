#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace skyvane {

// Why a file the person picked was not read.
enum class PickedFileProblem {
    Missing,
    // A folder, a device or a pipe: opening a pipe waits for a writer that may never come, and a
    // device may never end.
    NotARegularFile,
    TooLarge,
    Unreadable,
};

class PickedFileError : public std::exception {
public:
    explicit PickedFileError(PickedFileProblem problem, QString detail = {})
        : problem_(problem), detail_(std::move(detail)) {}
    PickedFileProblem problem() const { return problem_; }
    // Qt's own English wording of a failed open or read, for diagnostics only.
    const QString& detail() const { return detail_; }
    const char* what() const noexcept override { return "picked file not read"; }

private:
    PickedFileProblem problem_;
    QString detail_;
};

// Checks a picked file from what the file system says of it, without opening it: throws
// PickedFileError (Missing, NotARegularFile, or TooLarge past `maxBytes`).
void checkPickedFile(const QString& path, qint64 maxBytes);

// checkPickedFile(), then the bytes: at most `maxBytes`, and no more than were checked however the
// file grows meanwhile. Throws PickedFileError (also Unreadable). Call it off the main thread.
QByteArray readPickedFile(const QString& path, qint64 maxBytes);

} // namespace skyvane
