// The chat at 5,000 messages and the conversation list at 5,000 conversations: merging a 40-message
// page (model notifications included) against a bare std::map merge of the same ids; filtering the
// list for one keystroke against a bare case-insensitive QString::contains over the same texts;
// resident memory of a shown chat before and after 5,000 messages arrive.

#include "community/MacChatModel.h"
#include "community/MacChatView.h"
#include "community/MacConversationListModel.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QTest>

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace skyvane;

namespace {

constexpr int kBenchMessages = 5000;
constexpr int kBenchPage = 40;

// The id decides the side: odd ids are mine from sender 1, even ones come from sender 2. A new
// `version` changes only the body, so the same id arrives as an edited message.
DMMessage benchMessage(qint64 id, int version = 0) {
    DMMessage message;
    message.id = id;
    message.conversationID = 5;
    message.senderID = id % 2 ? 1 : 2;
    message.isMine = id % 2;
    message.msgType = QStringLiteral("text");
    message.body = QStringLiteral("跑道尽头的第 %1 条消息 v%2").arg(id).arg(version);
    message.createdAt = QStringLiteral("2026-12-01 10:00:00");
    return message;
}

QList<DMMessage> benchMessages(qint64 first, int count, int version = 0) {
    QList<DMMessage> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(benchMessage(first + i, version));
    return out;
}

// Half repeats of the newest messages (changed, as a recall changes them), half new ones.
QList<DMMessage> benchPollPage(qint64 newest, int version) {
    // With newest = 5,000 this gives ids 4,981 to 5,000 at the new version, then 5,001 to 5,020 at
    // version 0.
    QList<DMMessage> page = benchMessages(newest - kBenchPage / 2 + 1, kBenchPage / 2, version);
    page.append(benchMessages(newest + 1, kBenchPage / 2));
    return page;
}

DMConversation benchChatConversation() {
    DMConversation conversation;
    conversation.id = 5;
    conversation.peer.username = QStringLiteral("Lin");
    return conversation;
}

// A fixed run of polls, so the chat stays near 5,000 messages (5,000 to 6,000).
constexpr int kBenchPolls = 50;

QList<QList<DMMessage>> benchPolls() {
    QList<QList<DMMessage>> pages;
    qint64 newest = kBenchMessages;
    for (int i = 0; i < kBenchPolls; ++i) {
        // Versions start at 1, so even the first page's repeats differ from the version 0 already
        // held. Each page's new ids are the next page's repeats: 5,001 to 5,020 return in the
        // second page at version 2, and the last page ends at 6,000.
        pages.append(benchPollPage(newest, i + 1));
        newest += kBenchPage / 2;
    }
    return pages;
}

void BM_ChatMergePageInto5000(benchmark::State& state) {
    MacChatModel model(benchChatConversation());
    // Declared after the model, the view is destroyed before it. It is never shown, so the merges
    // are timed with its handling of the notifications but without painting.
    QListView view; // a view listening, as in the chat
    view.setModel(&model);
    model.merge(benchMessages(1, kBenchMessages));
    // The pages are made ahead, so building their strings is not timed.
    const QList<QList<DMMessage>> pages = benchPolls();
    int next = 0;
    for (auto _ : state)
        model.merge(pages.at(next++));
    state.counters["rows"] = double(model.rowCount());
    bench::setBound(state, 3.0);
}
// The fixed count must equal the number of pages: the loop takes one page per iteration, and a
// count chosen by the library could run past the end of the list.
BENCHMARK(BM_ChatMergePageInto5000)->Iterations(kBenchPolls)->Unit(benchmark::kMicrosecond);

void BM_ChatMergePageInto5000_Baseline(benchmark::State& state) {
    std::map<qint64, DMMessage> held;
    for (const DMMessage& message : benchMessages(1, kBenchMessages))
        held.insert_or_assign(message.id, message);
    const QList<QList<DMMessage>> pages = benchPolls();
    int next = 0;
    for (auto _ : state) {
        // Half of each page overwrites held ids and half inserts new ones, the same work by id as
        // the model's merge.
        for (const DMMessage& message : pages.at(next++))
            held.insert_or_assign(message.id, message);
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_ChatMergePageInto5000_Baseline)->Iterations(kBenchPolls)->Unit(benchmark::kMicrosecond);

QList<DMConversation> benchConversations() {
    QList<DMConversation> out;
    for (int i = 0; i < kBenchMessages; ++i) {
        DMConversation conversation;
        conversation.id = i + 1;
        conversation.peer.username = QStringLiteral("spotter_%1 Zoë").arg(i);
        conversation.lastMessagePreview = QStringLiteral("明天去 ZSSS 拍 A350 的彩绘机吗？第 %1 次").arg(i);
        out.append(conversation);
    }
    return out;
}

// In the bare pass "a3" and "a35" match every preview through "A350", and "zo" every name through
// "Zoë". "spotter_12" keeps 111 rows: 12, 120 to 129 and 1200 to 1299. The run so swings between
// the full list and a short one.
const QStringList kBenchKeystrokes = {QStringLiteral("a3"), QStringLiteral("a35"), QStringLiteral("zo"),
                                      QStringLiteral("spotter_12")};

void BM_FilterConversationsKeystroke(benchmark::State& state) {
    MacConversationListModel model;
    QListView view;
    view.setModel(&model);
    // Loading the list stays outside the loop; only the change of query, with what the attached
    // view does about it, is timed.
    model.setConversations(benchConversations());
    int next = 0;
    for (auto _ : state)
        model.setQuery(kBenchKeystrokes.at(next++ % kBenchKeystrokes.size()));
    bench::setBound(state, 2.0);
}
BENCHMARK(BM_FilterConversationsKeystroke)->Unit(benchmark::kMicrosecond);

void BM_FilterConversationsKeystroke_Baseline(benchmark::State& state) {
    const QList<DMConversation> conversations = benchConversations();
    int next = 0;
    for (auto _ : state) {
        const QString& query = kBenchKeystrokes.at(next++ % kBenchKeystrokes.size());
        // The result list is allocated anew for each keystroke, so its cost is part of the
        // baseline.
        QList<int> rows;
        rows.reserve(conversations.size());
        for (int i = 0; i < conversations.size(); ++i) {
            if (conversations.at(i).peer.username.contains(query, Qt::CaseInsensitive) ||
                conversations.at(i).lastMessagePreview.contains(query, Qt::CaseInsensitive))
                rows.append(i);
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FilterConversationsKeystroke_Baseline)->Unit(benchmark::kMicrosecond);

// Takes the number from the line "VmRSS:   123456 kB": past the label, trimmed, up to the first
// space, giving 123456. Returns 0 when the file cannot be opened or has no such line.
qint64 benchResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void BM_ChatMemoryAt5000(benchmark::State& state) {
    for (auto _ : state) {
        MacChatView chat(benchChatConversation());
        chat.resize(800, 700);
        chat.show();
        // The event loop runs while waiting, so the window's own showing and layout land in the
        // first reading and not in the growth.
        QTest::qWait(200);
        const qint64 before = benchResidentKiB();
        // Pages start at 1, 41, … 4,961: 125 pages of 40 make exactly 5,000 messages.
        // kBenchMessages must stay a multiple of kBenchPage, or the last page would go beyond it.
        for (int first = 1; first <= kBenchMessages; first += kBenchPage) {
            chat.model()->merge(benchMessages(first, kBenchPage));
            // Events run after each page, so the shown view deals with the messages as they arrive
            // and not in one batch at the end.
            QCoreApplication::processEvents();
        }
        QTest::qWait(300);
        const qint64 after = benchResidentKiB();
        state.counters["rss_empty_MiB"] = double(before) / 1024.0;
        state.counters["rss_5000_MiB"] = double(after) / 1024.0;
        // Growth of resident memory while 5,000 messages arrive.
        bench::setMemory(state, double(after - before) / 1024.0, 20);
        // Counts the widgets at any depth under the list's viewport, which shows whether widgets
        // pile up with the rows.
        state.counters["row_widgets"] =
            double(chat.messageList()->viewport()->findChildren<QWidget*>().size());
    }
}
// One pass only: a second in the same process would start from a heap the first had already grown,
// and would show less growth. Real time is used because the waits take hardly any processor time.
BENCHMARK(BM_ChatMemoryAt5000)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set before the benchmarks run, so it is in place when the first chat view is made.
    APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
