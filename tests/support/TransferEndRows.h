#pragma once

#include <QString>
#include <QTest>

namespace skyvane::test {

// The two ways a transfer ends without its answer, with what the member reads for each: the
// server stopped answering (the transfer's timeout), or the member cancelled it. Columns
// "memberCancels" (bool) and "message" (QString).
inline void addTransferEndRows() {
    QTest::addColumn<bool>("memberCancels");
    QTest::addColumn<QString>("message");
    QTest::newRow("server stops answering") << false << QStringLiteral("请求超时，请稍后重试");
    QTest::newRow("member cancels") << true << QStringLiteral("已取消");
}

} // namespace skyvane::test
