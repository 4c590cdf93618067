#pragma once
// The exceptions the shared routines raise. what() is UTF-8; message() gives it back as text.
#include <QString>
#include <stdexcept>

class EAppError : public std::runtime_error
{
public:
    explicit EAppError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A text that does not read as the number, date or time asked for.
class EConvertError : public EAppError
{
public:
    using EAppError::EAppError;
};

// A file that can't be opened or read.
class EInOutError : public EAppError
{
public:
    using EAppError::EAppError;
};

// Ends an operation without a message: handlers catch it and show nothing.
class EAbort : public EAppError
{
public:
    EAbort() : EAppError(QStringLiteral("Operation aborted")) {}
};

// The message of the exception being handled: only inside a catch block.
inline QString CurrentExceptionText()
{
    try {
        throw;
    } catch (const EAppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}
