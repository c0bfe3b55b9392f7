/*
 * Turns the engine's progress calls into messages for the client's receiver: fillBar sends a bare
 * operation, while size and update add the amount and the zip flag. A receiver of 0 means nobody
 * listens, and nothing is sent.
 */
#include "EngineAdapters.h"

#include <cstdio>

#include "foundation/Traces.h"
#include "ServiceConnection.h"
#include "protocol/ServiceProtocol.h"

namespace {

sldcipc::Message progressMessage(const char* op, uint64_t receiver, uint64_t amount, bool isZip)
{
    sldcipc::Message message;
    message.op = QString::fromLatin1(op);
    message.objectId = receiver;
    // QCborValue keeps integers as signed 64-bit, hence the cast of the unsigned amount.
    message.args.insert(QStringLiteral("amount"), static_cast<qint64>(amount));
    message.args.insert(QStringLiteral("isZip"), isZip);
    return message;
}

} // namespace

void ProgressDelegateWrapper::fillBar()
{
    if (!m_receiver)
        return;
    sldcipc::Message message;
    message.op = QString::fromLatin1(sldcprotocol::kFillBar);
    message.objectId = m_receiver;
    m_connection.send(message);
}

void ProgressDelegateWrapper::size(uint64_t amount, bool isZip)
{
    if (m_receiver)
        m_connection.send(progressMessage(sldcprotocol::kSetJobSize, m_receiver, amount, isZip));
}

void ProgressDelegateWrapper::update(uint64_t amount, bool isZip)
{
    // Traced ahead of the receiver check, so the call is made without a receiver too.
    sldcfoundation::traceLine("Progress: %llu", static_cast<unsigned long long>(amount));
    if (m_receiver)
        m_connection.send(progressMessage(sldcprotocol::kUpdateProgressSize, m_receiver, amount, isZip));
}
