#ifndef TABLEREQUEST_H
#define TABLEREQUEST_H

#include "driver/driverhelpers.h"

#include <QList>
#include <QMetaType>
#include <QVariant>
#include <QVector>

#include <functional>

class AbstractTableModel;

// The table request of a platform 5.0 device: every record of its goods,
// units, suppliers, agents, users and default commodity is read and written
// by one device command whose arguments and answers pass one value at a time.
//
// A request sets, in this order, 65668 = 11, 65646 = 201, 65843 = group,
// 65666 = command, 65557 = each argument in turn and, for a long command,
// 65556 = 30000; then begin_read_records, for each answer read_next_record
// and a read of 65558, and end_read_records.
//
// Failures are DriverExceptions from the driver helpers; the steps after a
// failing one are not made (no end_read_records after a failed begin or
// read_next). An argument the driver cannot take (a negative whole number,
// one above 4294967295, an unknown type) fails with code 7 before the device
// is asked anything. A failure after begin_read_records answered (of an
// answer or of end_read_records) is a CommandDone: the device carried out the
// command. Codes with a meaning for callers: 256
// (KDRV_ERROR_NO_SUCH_RECORD) when reading a record the device lacks, 257
// (KDRV_ERROR_DEFRAGMENT) when a text write needs defragmentation first.
//
// Stateless; runs on the calling thread (the worker of a table operation).
namespace TableRequest {

enum Group { DefaultCommodity = 40, Tables = 41 };

enum Command {
    Info = 49,       // list number -> 4 answers, the 2nd the capacity, the 4th the record count
    ReadGoods = 65,  // record number (from 1) -> 17 answers
    ReadText = 66,   // list, record, tag -> one text
    ReadUser = 68,   // user number (from 1) -> 5 answers; group 40: default commodity, 5 integers
    WriteGoods = 97, // record number and 16 values
    WriteText = 98,  // list, record, tag, text
    Defragment = 99, // long, no arguments
    WriteUser = 100  // user number, 3 texts, 1 integer; group 40: default commodity, 5 integers
};

// List numbers: the first argument of Info, ReadText and WriteText.
enum List { GoodsList = 0, SuppliersList = 1, UnitsList = 2, AgentsList = 3 };

// Answer types: QMetaType::Int (read with driverParamInt), QMetaType::Double,
// QMetaType::QString, or Skip for a value that is stepped over unread (its
// place in the answer list holds an invalid QVariant).
constexpr QMetaType::Type Skip = QMetaType::UnknownType;
using AnswerTypes = QList<QMetaType::Type>;
// Answers as runInto collects them (a QList would allocate each variant).
using Answers = QVector<QVariant>;

// Sends a request and opens its answer (begin_read_records); the caller reads
// each answer with driverReadNextRecord and a getter of 65558, then calls
// driverEndReadRecords. For hot paths that read answers straight into rows.
void begin(Kdrv &drv, int group, int command, const QVariantList &arguments, bool longCommand = false);

// The same for a request whose own answer `absentCode` (the record asked for
// does not exist) is no failure: answers false then. The code from any other
// call (a parameter set, a later step) stays a failure.
bool beginUnless(Kdrv &drv, int absentCode, int group, int command, const QVariantList &arguments);

// Runs one request and returns its answers in order. Arguments pass by their
// variant type: int, uint, qint64, quint64 as unsigned 32-bit, double,
// QString. An answer type other than those above throws Exception before
// anything is sent.
QVariantList run(Kdrv &drv, int group, int command, const QVariantList &arguments = QVariantList(),
                 const AnswerTypes &answerTypes = AnswerTypes(), bool longCommand = false);

// The same, appending each answer to `answers` as soon as it is read, so that
// a caller that swallows a failure keeps the values read before it.
void runInto(Kdrv &drv, int group, int command, const QVariantList &arguments, const AnswerTypes &answerTypes,
             Answers &answers, bool longCommand = false);

// Runs a request like `run`, into `answers`; answers false, with nothing
// read, when the request itself answers `absentCode` (see beginUnless).
bool runUnless(Kdrv &drv, int absentCode, int group, int command, const QVariantList &arguments,
               const AnswerTypes &answerTypes, QVariantList &answers);

// What the table information request (Info) says of a list: the records
// it takes and the records it holds, as the device's unsigned 32-bit values.
struct ListInfo
{
    qint64 capacity = 0;
    qint64 count = 0;
};
ListInfo listInfo(Kdrv &drv, int list);

// Reads one text of a list record (ReadText); a record the device lacks (the
// request answering 256) reads as an empty text, any other failure propagates.
QString readText(Kdrv &drv, int list, int record, int tag);

// Defragments the device's text memory (command 99, long).
void defragment(Kdrv &drv);

// Runs a text write (a request made by `write`). When it fails with 257,
// shows "Выполняется дефрагментация памяти. Подождите." under "Внимание"
// through the model's showMessage, defragments, closes the message with
// closeMessage and runs `write` once more. Any other failure of the first
// write propagates with no message; a failure of the defragmentation or of
// the repeated write propagates for the caller to handle. The message is
// closed on every path, as it blocks the window until closed.
void writeWithDefragmentRetry(Kdrv &drv, AbstractTableModel *model, const std::function<void()> &write);

} // namespace TableRequest

#endif // TABLEREQUEST_H
