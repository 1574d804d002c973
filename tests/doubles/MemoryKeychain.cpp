#include "doubles/MemoryKeychain.h"

namespace wexora {

QCoro::Task<Keychain::ReadResult> MemoryKeychain::read(QString service, QString account)
{
    return answer<ReadResult>([this, service, account] { return readNow(service, account); });
}

QCoro::Task<Keychain::Result> MemoryKeychain::write(QString service, QString account, QByteArray data)
{
    return answer<Result>([this, service, account, data] { return writeNow(service, account, data); });
}

QCoro::Task<Keychain::Result> MemoryKeychain::remove(QString service, QString account)
{
    return answer<Result>([this, service, account] { return removeNow(service, account); });
}

template <typename Answer>
QCoro::Task<Answer> MemoryKeychain::answer(std::function<Answer()> now)
{
    if (m_answers.isHeld()) {
        // The turn comes back from the event loop; handing it straight on keeps the calls in order, and each
        // finishes its work before the next one resumes.
        auto turn = m_answers.acquire();
        co_await turn;
        m_answers.release();
    }
    const Answer result = now();
    co_return result;
}

Keychain::ReadResult MemoryKeychain::readNow(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (m_failure == Failure::reads || m_failure == Failure::all) {
        return std::unexpected(KeychainError::failed);
    }
    const auto it = m_items.constFind(qMakePair(service, account));
    if (it == m_items.cend()) {
        return KeychainItem{};
    }
    return KeychainItem{*it};
}

Keychain::Result MemoryKeychain::writeNow(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    if (m_failure == Failure::writes || m_failure == Failure::all) {
        return std::unexpected(KeychainError::failed);
    }
    m_items.insert(qMakePair(service, account), data);
    return {};
}

Keychain::Result MemoryKeychain::removeNow(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (m_failure == Failure::writes || m_failure == Failure::all) {
        return std::unexpected(KeychainError::failed);
    }
    m_items.remove(qMakePair(service, account));
    return {};
}

void MemoryKeychain::setFailure(Failure failure)
{
    std::lock_guard lock(m_mutex);
    m_failure = failure;
}

int MemoryKeychain::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_items.size());
}

void MemoryKeychain::holdAnswers()
{
    if (!m_answers.tryAcquire()) {
        qWarning("MemoryKeychain::holdAnswers: answers are held already");
    }
}

void MemoryKeychain::releaseAnswers()
{
    m_answers.release();
}

} // namespace wexora
