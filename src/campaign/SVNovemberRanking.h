#pragma once

#include "campaign/SVNovemberLeaderboard.h"
#include "ui/MacNavigationStack.h"

#include <QColor>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <optional>

class QPainter;

namespace skyvane {

// The viewer's own entry of a report: only for the role exactly "user", only when the report was
// made for this viewer (its viewer_id and ours both absent or equal), and only when it carries one.
std::optional<SVNovemberRank> viewerEntry(const std::optional<SVNovemberReport>& report,
                                          std::optional<qint64> viewerID,
                                          const std::optional<QString>& viewerRole);

// The place as received, "—" without one.
QString novemberRankText(std::optional<qint64> rank);
enum class NovemberRankTone { First, Third, Plain };
// First place orange, third brown, every other place (and none) the secondary colour.
NovemberRankTone novemberRankTone(std::optional<qint64> rank);
QColor novemberRankColor(std::optional<qint64> rank, const QPalette& palette);
// "12张": the count, then the localised unit with no blank.
QString novemberCountText(qint64 count);
// The avatar of a row `height` tall: two points less, at most 36.
int novemberRowAvatarDiameter(int height);
// The entry's avatar, or the default one, made absolute against the API base.
QUrl novemberAvatarURL(const SVNovemberRank& entry);

// One campaign avatar picture, fetched without the sign-in token (campaign avatars may live on
// any host). Main thread only.
class SVNovemberAvatarImage : public QObject {
    Q_OBJECT
public:
    SVNovemberAvatarImage(QUrl url, int pixels, QObject* parent = nullptr);
    ~SVNovemberAvatarImage() override;

    const QUrl& url() const { return url_; }
    bool loaded() const { return !pixmap_.isNull(); }
    bool failed() const { return failed_; }
    const QPixmap& pixmap() const { return pixmap_; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> fetch(int pixels);

    QUrl url_;
    QPixmap pixmap_;
    bool failed_ = false;
    CancellationSource lifetime_;
};

// Draws an avatar in `circle`: the picture filling the circle, or the person symbol in the
// tertiary colour while it loads or when it failed.
void paintNovemberAvatar(QPainter& painter, const QRectF& circle, const QPixmap& picture,
                         const QPalette& palette);

// What one ranking row draws in `frame`: the rank cell (empty on the viewer's own row), the
// avatar, the name ("我" on the viewer's row) cut at its end, and the count at the trailing edge.
void paintNovemberRankRow(QPainter& painter, const QRect& frame, const SVNovemberRank& entry, bool isMe,
                          const QPixmap& avatar, const QWidget& host);

// A circular avatar of `size` points.
class SVNovemberAvatar : public QWidget {
    Q_OBJECT
public:
    SVNovemberAvatar(SVNovemberRank entry, int size, QWidget* parent = nullptr);
    const SVNovemberAvatarImage& image() const { return *image_; }
    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SVNovemberRank entry_;
    int size_;
    SVNovemberAvatarImage* image_;
};

// One of the first three places as a column: rank and avatar, name, count. Opens the member's
// public profile.
class SVNovemberLeadingEntry : public MacNavigationLink {
    Q_OBJECT
public:
    SVNovemberLeadingEntry(SVNovemberRank entry, int avatarSize, QWidget* parent = nullptr);
    const SVNovemberRank& entry() const { return entry_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SVNovemberRank entry_;
    int avatarSize_;
    SVNovemberAvatarImage* image_;
};

// One ranking row of fixed height. Opens the member's public profile.
class SVNovemberRankRow : public MacNavigationLink {
    Q_OBJECT
public:
    SVNovemberRankRow(SVNovemberRank entry, bool isMe, int height, QWidget* parent = nullptr);
    const SVNovemberRank& entry() const { return entry_; }
    bool isMe() const { return isMe_; }
    int rowHeight() const { return height_; }
    int avatarDiameter() const { return novemberRowAvatarDiameter(height_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SVNovemberRank entry_;
    bool isMe_;
    int height_;
    SVNovemberAvatarImage* image_;
};

// The public profile page of a campaign entry, from the view factory.
QWidget* makeNovemberProfileDestination(qint64 userID);

} // namespace skyvane
