/*
 * Plays a scripted serial link from memory, logging each discard, write and read with its calling
 * thread.
 */
#include "support/scripted_link.h"

void ScriptedLink::discard_input()
{
    calls << QStringLiteral("discard");
    threads << QThread::currentThread();
    input.clear();
}

void ScriptedLink::write_all(const QByteArray &bytes)
{
    calls << QStringLiteral("write");
    threads << QThread::currentThread();
    written << bytes;
    if (answer)
        input += answer(int(written.size()) - 1, bytes);
}

QByteArray ScriptedLink::read(int n)
{
    calls << QStringLiteral("read %1").arg(n);
    threads << QThread::currentThread();
    Arrival arrival;
    if (!arrivals.empty()) {
        arrival = arrivals.front();
        arrivals.pop_front();
    }
    input += arrival.in_time;
    const QByteArray out = input.first(qMin<qsizetype>(n, input.size()));
    input.remove(0, out.size());
    // Added after the take, so late bytes wait for the next read, or vanish if discard_input()
    // comes first.
    input += arrival.late;
    return out;
}
