#include "model/xqt518nw_address.h"

#include <QtTest>

class TestSmoke : public QObject {
    Q_OBJECT
private slots:
    void address() { QCOMPARE(value(Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS), 8232); }
};

QTEST_GUILESS_MAIN(TestSmoke)
#include "test_smoke.moc"
