#pragma once

#include "platform/Keychain.h"
#include "platform/TurnQueue.h"

#include <QHash>
#include <QPair>
#include <functional>
#include <mutex>

namespace wexora {

// An in-memory keyring for tests, able to act locked, broken or slow. Unless its answers are held, every
// call is answered before it returns, from any thread.
class MemoryKeychain final : public Keychain {
public:
    // writes covers removal too: a locked keyring refuses both and keeps what it holds.
    enum class Failure { none, reads, writes, all };

    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<Result> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<Result> remove(QString service, QString account) override;

    void setFailure(Failure failure);
    int itemCount() const;

    // A keyring that does not answer yet (main thread only): calls made from now on wait, in call order,
    // until releaseAnswers(); each is then carried out and answered on its own pass of the event loop.
    void holdAnswers();
    void releaseAnswers();
    // Calls waiting for an answer.
    qsizetype waitingCalls() const { return m_answers.waiting(); }

private:
    // Answers with now() at once, or in turn once answers are released.
    template <typename Answer>
    QCoro::Task<Answer> answer(std::function<Answer()> now);
    ReadResult readNow(const QString& service, const QString& account);
    Result writeNow(const QString& service, const QString& account, const QByteArray& data);
    Result removeNow(const QString& service, const QString& account);

    mutable std::mutex m_mutex;
    QHash<QPair<QString, QString>, QByteArray> m_items;
    Failure m_failure = Failure::none;
    // Held by the test while answers are held; calls queue on it.
    TurnQueue m_answers;
};

} // namespace wexora
