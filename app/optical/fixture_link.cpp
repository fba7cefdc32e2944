/*
 * Builds request frames, sends them over the serial port and decodes the replies. Each public
 * function takes linkMutex and then works through the two static buffers, so the lock has to cover
 * everything from filling the request to reading out the answer. The internal helpers take no lock
 * themselves. The mutex is not recursive, so a public function here must not call another one
 * while holding it.
 */
#include "app/optical/fixture_link.h"

#include "app/optical/opm_status.h"
#include "app/optical/serial_port.h"

#include <cstring>
#include <initializer_list>
#include <mutex>

namespace
{

constexpr U16 kFrameBufferSize = 20;
constexpr U32 kValueReplyLength = FIXTURE_REPLY_COUNT;

std::mutex linkMutex;
U08 SendBuffer[kFrameBufferSize];
U08 RecvBuffer[kFrameBufferSize];

// Fills SendBuffer with one frame around `payload` and sends it.
S32 SendFrame(std::initializer_list<U08> payload)
{
    memset(SendBuffer, 0, sizeof(SendBuffer));
    // The count covers the payload and the trailer but not itself: a read with 3 payload bytes
    // starts with 4 and is 5 bytes long. The 20-byte buffer leaves room for 18 payload bytes.
    SendBuffer[0] = static_cast<U08>(payload.size() + 1);
    U16 uLength = 1;
    for (U08 uByte : payload)
        SendBuffer[uLength++] = uByte;
    SendBuffer[uLength++] = FIXTURE_FRAME_END;
    return SerialSendData(SendBuffer, uLength);
}

// The reply's big-endian word at `offset`.
U32 ReplyWord(unsigned offset)
{
    // Each byte is widened to unsigned before shifting; promoted to int, a first byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<U32>(RecvBuffer[offset]) << 24 |
           static_cast<U32>(RecvBuffer[offset + 1]) << 16 |
           static_cast<U32>(RecvBuffer[offset + 2]) << 8 | static_cast<U32>(RecvBuffer[offset + 3]);
}

F32 ReplyValue()
{
    const U32 uBits = ReplyWord(2);
    F32 fValue;
    // Copies the bit pattern instead of converting the number: reply bytes 3F 80 00 00 become 1.0.
    // A pointer cast would break the aliasing rules.
    memcpy(&fValue, &uBits, sizeof(fValue));
    return fValue;
}

// Caller holds linkMutex.
S32 ReadTransaction(AdcChanel chanel, AdcRange range, F32 *value, U32 *value_len, U32 command,
                    U32 command_len)
{
    // Cleared so that bytes of an earlier reply cannot be taken for this one.
    memset(RecvBuffer, 0, sizeof(RecvBuffer));
    if (SendFrame({static_cast<U08>(command), static_cast<U08>(chanel), static_cast<U08>(range)}) <
        0)
        return OPM_SERIAL_WRITE_FAILED;
    const S32 iRet = SerialRecvData(RecvBuffer, sizeof(RecvBuffer), command_len);
    if (iRet != OPM_OK)
        return iRet;
    // The echo is checked before either output is written, which keeps the caller's values
    // untouched on a mismatch.
    if (RecvBuffer[1] != static_cast<U08>(chanel))
        return OPM_RECV_CHANNEL_ERROR;
    if (value != nullptr)
        *value = ReplyValue();
    // The reply's own count byte decides, not command_len; after a short reply `*value_len` keeps
    // its old value.
    if (value_len != nullptr && RecvBuffer[0] == FIXTURE_REPLY_COUNT_LONG)
        *value_len = ReplyWord(6);
    return OPM_OK;
}

} // namespace

S32 OPMGetAdcValue(AdcChanel chanel, AdcRange range, F32 *value)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    return ReadTransaction(chanel, range, value, nullptr, GET_ADC_VALUE, kValueReplyLength);
}

S32 OPMGetZhijuAdcValue(AdcChanel chanel, AdcRange range, F32 *value, U32 *value_len, U32 command,
                        U32 command_len)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    return ReadTransaction(chanel, range, value, value_len, command, command_len);
}

S32 OPMSetDacChnnel(CommandList chanel, AdcRange range)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    const S32 iWritten = SendFrame({static_cast<U08>(chanel), static_cast<U08>(range)});
    return iWritten < 0 ? OPM_SERIAL_WRITE_FAILED : iWritten;
}

S32 FixtureOpenPort(void)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    return SerialInit();
}

void FixtureClosePort(void)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    SerialClose();
}

S32 FixtureConnectOnce(void)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    memset(RecvBuffer, 0, sizeof(RecvBuffer));
    if (SendFrame({CONNECT}) < 0)
        return OPM_SERIAL_WRITE_FAILED;
    const S32 iRet = SerialRecvData(RecvBuffer, sizeof(RecvBuffer), kValueReplyLength);
    if (iRet != OPM_OK)
        return iRet;
    // The handshake reply echoes the command in byte 1, where a read's reply echoes the channel.
    return RecvBuffer[1] == CONNECT ? 0 : 1;
}
