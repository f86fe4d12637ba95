// serial_port_fixture.h: a CSerialPort opened on the slave side of a fresh pseudo-terminal.
#ifndef PELMORA_TESTS_SERIAL_PORT_FIXTURE_H
#define PELMORA_TESTS_SERIAL_PORT_FIXTURE_H

#include "pty_pair.h"
#include "serial_port.h"

#include <gtest/gtest.h>

const DWORD LINE_BAUD = 921600;
const DWORD OPEN_TIMEOUT_MS = 2000;

class OpenPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.Create());
        ASSERT_EQ(m_port.Open(m_pty.SlavePath().c_str(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    }

    PtyPair m_pty;       // declared first: the port closes before the line goes
    CSerialPort m_port;
};

#endif
