#ifndef KORVEL25MODELUSERS_H
#define KORVEL25MODELUSERS_H

#include "core/p25/korvel25texttable.h"

// One user of a platform 2.5 device.
struct User25Row
{
    QString name;     // field 2
    QString inn;      // field 3
    QString password; // field 1: one to eight digits

    bool operator==(const User25Row &other) const
    {
        return name == other.name && inn == other.inn && password == other.password;
    }
};

// The users of a platform 2.5 device (table 3: user n is row n), read until
// the device ends the table with error 75. The password is never shown in
// clear in the grid and the table has no CSV section.
class Korvel25ModelUsers : public Korvel25TextTable<User25Row>
{
    Q_OBJECT

public:
    enum Column { Name, Inn, Password };

    // Progress total of a read; the device may hold more users.
    static const int expectedUsers = 30;
    // Far above any device: a device still answering past it never reports
    // its end, and the read gives up.
    static const int maxUsers = 255;

    explicit Korvel25ModelUsers(QObject *parent = nullptr);

    QString tableName() const override;
    int readStepCount() override;
    void readFromDevice() override;
    ViewDescription viewDescription() const override;
};

#endif // KORVEL25MODELUSERS_H
