// The staff console's account list at 20,000 accounts: applying a reply (replacing the rows,
// sorting by name and the first paint), against a bare std::stable_sort of the same names by
// precomputed collation keys (same collator options) plus a QTableView's first paint over a plain
// QStandardItemModel already in that order. Also the memory the page adds beyond the decoded list.

#include "BenchProcessMemory.h"
#include "BenchReport.h"

#include "admin/MacAdminUsers.h"
#include "net/Localization.h"

#include <QApplication>
#include <QCollator>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <numeric>
#include <vector>

using namespace skyvane;

namespace {

constexpr int kUsersBenchAccounts = 20000;

QList<AdminUserItem> usersBenchList() {
    static const char* const stems[] = {"spotter", "Planeview", "runway", "Apron", "contrail",
                                        "尾翼",    "Heavy",     "finals", "进近",  "Gate"};
    QList<AdminUserItem> out;
    out.reserve(kUsersBenchAccounts);
    for (int i = 0; i < kUsersBenchAccounts; ++i) {
        AdminUserItem user;
        user.id = 1000 + i;
        // Scrambled so the server's order is not the name order.
        const int n = int((qint64(i) * 7919) % kUsersBenchAccounts);
        user.username = QString::fromUtf8(stems[n % 10]) + QString::number(n / 10);
        user.role = n % 9 == 0 ? QStringLiteral("reviewer") : QStringLiteral("user");
        user.createdAt = QStringLiteral("2025-06-%1 12:00:00").arg(1 + n % 28, 2, 10, QLatin1Char('0'));
        if (n % 31 == 0)
            user.isBanned = 1;
        out.append(user);
    }
    return out;
}

QCollator usersBenchCollator() {
    QCollator collator(currentLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

void BM_ApplyReply_Baseline(benchmark::State& state) {
    const QList<AdminUserItem> users = usersBenchList();
    // The plain model already in name order, built outside the timing.
    QStandardItemModel plain(int(users.size()), 5);
    {
        const QCollator collator = usersBenchCollator();
        std::vector<int> order(size_t(users.size()));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return collator.compare(users.at(a).username, users.at(b).username) < 0;
        });
        for (int row = 0; row < int(order.size()); ++row) {
            const AdminUserItem& user = users.at(order[size_t(row)]);
            plain.setItem(row, 1, new QStandardItem(user.username));
            plain.setItem(row, 2, new QStandardItem(user.role.value_or(QString())));
            plain.setItem(row, 3, new QStandardItem(QStringLiteral("正常")));
            plain.setItem(row, 4, new QStandardItem(user.createdAt.value_or(QString())));
        }
    }
    // Both sides keep their view between replies: what is timed is a reply's rows and their first
    // paint, not building the window.
    QTableView view;
    view.resize(1100, 700);
    view.show();
    for (auto _ : state) {
        const QCollator collator = usersBenchCollator();
        std::vector<QCollatorSortKey> keys;
        keys.reserve(size_t(users.size()));
        for (const AdminUserItem& user : users)
            keys.push_back(collator.sortKey(user.username));
        std::vector<int> order(size_t(users.size()));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
        benchmark::DoNotOptimize(order.data());
        view.setModel(nullptr);
        view.setModel(&plain);
        view.viewport()->repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyReply_Baseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ApplyReply(benchmark::State& state) {
    const QList<AdminUserItem> users = usersBenchList();
    MacAdminUsers page;
    page.resize(1100 + 280, 760);
    page.show();
    for (auto _ : state) {
        state.PauseTiming();
        QList<AdminUserItem> copy = users;
        copy.detach(); // a reply's list is a fresh decode, never shared; decoding is not timed
        state.ResumeTiming();
        page.applyUsers(std::move(copy));
        page.table()->viewport()->repaint();
        benchmark::ClobberMemory();
    }
    bench::setBound(state, 1.5);
}
BENCHMARK(BM_ApplyReply)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void reportUsersMemory() {
    // The empty page first, painted once, so its own widgets are not counted against the list.
    MacAdminUsers page;
    page.resize(1380, 760);
    page.show();
    page.table()->viewport()->repaint();
    QTest::qWait(50);
    // Resident size counts freed heap that the allocator keeps for reuse (the sort's keys), so the
    // heap in use is reported beside it: that is what the page holds.
    const qint64 start = bench::resetPeakKiB();
    const size_t heapStart = mallinfo2().uordblks;
    QList<AdminUserItem> users = usersBenchList();
    const qint64 listed = bench::statusKiB("VmRSS");
    const size_t heapListed = mallinfo2().uordblks;
    page.applyUsers(std::move(users));
    page.table()->viewport()->repaint();
    QTest::qWait(50);
    const qint64 shown = bench::statusKiB("VmRSS");
    const size_t heapShown = mallinfo2().uordblks;
    std::printf("memory (resident): decoded list %lld KiB, page beyond it %lld KiB (%.2f x the list)\n",
                static_cast<long long>(listed - start), static_cast<long long>(shown - listed),
                double(shown - listed) / double(std::max<qint64>(1, listed - start)));
    const double heapList = double(heapListed - heapStart);
    const double heapBeyond = double(qint64(heapShown) - qint64(heapListed));
    std::printf("memory (heap in use): decoded list %.0f KiB, page beyond it %.0f KiB (%.2f x the list)\n",
                heapList / 1024, heapBeyond / 1024, heapBeyond / std::max(1.0, heapList));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    reportUsersMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
