// The chat's polling hands the same 2,000 messages back every 8 seconds: applying such a reload to
// an open chat must cost little beyond decoding it, and must not grow memory.
//   build/bench/skyvane_bench_activitychat [--benchmark_repetitions=5]

#include "activities/ActivityRecords.h"
#include "activities/MacActivityChat.h"
#include "model/JsonRead.h"

#include <QApplication>
#include <QFile>

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace skyvane;

namespace {

using ChatReply = ActivityDataListResponse<ActivityChatMessage>;

QByteArray chatBenchReply() {
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 2000; ++i) {
        nlohmann::json row{
            {"id", i + 1},
            {"user_id", 10 + i % 7},
            {"username", "member_" + std::to_string(i % 7)},
            {"content", "第 " + std::to_string(i) + " 条消息：周六早上在跑道尽头集合，记得带梯子。"},
            {"created_at", "2026-12-02 09:00:00"}};
        row["image_path"] = i % 50 == 0 ? "uploads/activity_chat/" + std::to_string(i) + ".jpg" : "";
        rows.push_back(row);
    }
    const std::string text = nlohmann::json{{"success", true}, {"read_only", false}, {"data", rows}}.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

MacActivityChat* openChat() {
    static MacActivityChat* chat = [] {
        auto* made = new MacActivityChat(1);
        made->resize(900, 700);
        made->show();
        made->applyMessages(json::decode<ChatReply>(chatBenchReply())->data.value());
        QCoreApplication::processEvents();
        return made;
    }();
    return chat;
}

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void BM_ApplyChatReload_Baseline(benchmark::State& state) {
    const QByteArray bytes = chatBenchReply();
    for (auto _ : state) {
        auto reply = json::decode<ChatReply>(bytes);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_ApplyChatReload_Baseline)->Unit(benchmark::kMillisecond);

// What a polling reload does with the reply: decode it and apply it to the open chat.
void BM_ApplyChatReload(benchmark::State& state) {
    const QByteArray bytes = chatBenchReply();
    MacActivityChat* chat = openChat();
    for (auto _ : state) {
        auto reply = json::decode<ChatReply>(bytes);
        chat->applyMessages(std::move(reply->data.value()));
        QCoreApplication::processEvents();
    }
    bench::setBound(state, 2.0);
}
BENCHMARK(BM_ApplyChatReload)->Unit(benchmark::kMillisecond);

void reportChatMemory() {
    const QByteArray bytes = chatBenchReply();
    MacActivityChat* chat = openChat();
    const auto reload = [&] {
        auto reply = json::decode<ChatReply>(bytes);
        chat->applyMessages(std::move(reply->data.value()));
        QCoreApplication::processEvents();
    };
    reload();
    const double first = residentMiB();
    for (int i = 0; i < 100; ++i)
        reload();
    const double after = residentMiB();
    std::printf("resident memory: %.1f MiB after the first reload, %.1f MiB after 100 more (%+.1f %%)\n",
                first, after, first > 0 ? (after - first) * 100.0 / first : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No server: the chat's own first reload fails at once and changes nothing measured here.
    qputenv("SKYVANE_API_BASE", "https://127.0.0.1:9");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The chat is open, its 2,000 rows built and laid out, before anything is timed.
    openChat();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    benchmark::RunSpecifiedBenchmarks();
    reportChatMemory();
    benchmark::Shutdown();
    return 0;
}
