#ifndef KORVEL50MODELAGENTS_H
#define KORVEL50MODELAGENTS_H

#include "core/p50/korvel50listmodel.h"

// The payment agents and transfer operators of a platform 5.0 device (list 3).
class Korvel50ModelAgents : public Korvel50ListModel
{
    Q_OBJECT

public:
    enum Column {
        TransferOperatorPhone,
        AgentOperation,
        AgentPhone,
        AcceptorPhone,
        TransferOperatorName,
        TransferOperatorAddress,
        TransferOperatorInn
    };

    explicit Korvel50ModelAgents(QObject *parent = nullptr);

    QString tableName() const override;
};

#endif // KORVEL50MODELAGENTS_H
