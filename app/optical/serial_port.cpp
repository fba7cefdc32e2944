/*
 * Opens the fixture's serial port, exchanges single frames over it and puts the old settings back
 * on closing. One descriptor is shared by these functions, with -1 meaning closed; SerialInit must
 * succeed before frames can pass. A reply is awaited with select, given a short pause to complete,
 * and then fetched in one read whose length decides the result.
 */
#include "app/optical/serial_port.h"

#include "app/optical/opm_status.h"
#include "gui/thread.h"
#include "platform/platform.h"

#include <cstring>
#include <fcntl.h>

namespace
{

constexpr int kReplyWaitSeconds = 5;
// Lets the rest of a frame arrive after its first byte woke the wait.
constexpr unsigned long kFrameSettleMsec = 25;
// With this cap a command_len above 19 cannot be met, because the reply must have command_len + 1
// bytes.
constexpr U16 kMostBytesPerRead = 20;

S32 serialFD = -1;
struct termios oldtio;
struct termios newtio;
fd_set rfds;
struct timeval tv;

// Fails with the port closed again, whatever step went wrong.
S32 FailOpen()
{
    if (serialFD >= 0)
        plat_close(serialFD);
    // Back to -1, so that a later SerialInit is not turned away as a reopen.
    serialFD = -1;
    return OPM_SERIAL_OPEN_FAILED;
}

} // namespace

void SetTermios(struct termios *pNewtio, U16 uBaudRate)
{
    memset(pNewtio, 0, sizeof(*pNewtio));
    pNewtio->c_cflag = uBaudRate | CS8 | CREAD | CLOCAL;
    pNewtio->c_iflag = IGNBRK | IGNPAR;
    pNewtio->c_oflag = 0;
    pNewtio->c_lflag = 0;
    pNewtio->c_cc[VEOF] = 4;
    pNewtio->c_cc[VTIME] = 10;
    pNewtio->c_cc[VMIN] = 7;
}

S32 SerialInit(void)
{
    if (serialFD != -1)
        return OPM_SERIAL_REOPEN;
    serialFD = plat_open(SERIAL_PORT_PATH, O_RDWR);
    if (serialFD < 0) {
        perror("open " SERIAL_PORT_PATH);
        return FailOpen();
    }
    // The settings found must be saved before the new ones are applied, since SerialClose restores
    // them.
    if (plat_tcgetattr(serialFD, &oldtio) != 0) {
        perror("tcgetattr " SERIAL_PORT_PATH);
        return FailOpen();
    }
    SetTermios(&newtio, B115200);
    plat_tcflush(serialFD, TCIFLUSH);
    if (plat_tcsetattr(serialFD, TCSANOW, &newtio) != 0) {
        perror("tcsetattr " SERIAL_PORT_PATH);
        return FailOpen();
    }
    tv.tv_sec = kReplyWaitSeconds;
    tv.tv_usec = 0;
    // Clears the descriptor's status flags, O_NONBLOCK among them, so reads block.
    plat_fcntl(serialFD, F_SETFL, 0);
    return OPM_OK;
}

void SerialClose(void)
{
    if (serialFD == -1)
        return;
    // Needs the open descriptor, hence before the close.
    plat_tcsetattr(serialFD, TCSANOW, &oldtio);
    plat_close(serialFD);
    serialFD = -1;
}

S32 SerialPortFd(void)
{
    return serialFD;
}

S32 SerialSendData(U08 *data, U16 len)
{
    const ssize_t iWritten = plat_write(serialFD, data, len);
    if (iWritten >= 0)
        plat_tcdrain(serialFD);
    return static_cast<S32>(iWritten);
}

S32 SerialRecvData(U08 *data, U16 len, U32 command_len)
{
    // select() cannot watch a closed port (or one beyond its set).
    if (serialFD < 0 || serialFD >= FD_SETSIZE)
        return OPM_SERIAL_TIMEOUT;
    for (;;) {
        FD_ZERO(&rfds);
        FD_SET(serialFD, &rfds);
        // Set anew on each pass because select changes the descriptor set and, on Linux, also the
        // time left.
        tv.tv_sec = kReplyWaitSeconds;
        tv.tv_usec = 0;
        if (plat_select(serialFD + 1, &rfds, nullptr, nullptr, &tv) <= 0)
            return OPM_SERIAL_TIMEOUT;
        if (FD_ISSET(serialFD, &rfds))
            break;
    }
    memset(data, 0, len);
    MsecSleep(kFrameSettleMsec);
    const U16 uMost = len < kMostBytesPerRead ? len : kMostBytesPerRead;
    const ssize_t iRead = plat_read(serialFD, data, uMost);
    // The error test precedes the cast, which would turn -1 into a huge length. With command_len
    // 7, exactly 8 bytes are accepted.
    if (iRead < 0 || static_cast<U32>(iRead) != command_len + 1)
        return OPM_RECV_LENGTH_ERROR;
    return OPM_OK;
}
