// The application's title and version line, made on first request and kept.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace sda {

extern const char* const kSDAApplicationTitleProviderTitleChangedNotification;

class ApplicationTitleProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& applicationTitle() const;
    const QString& applicationTitleWithMode() const { return applicationTitle(); }
    const QString& applicationVersion() const;
    // Windows that show the title read it again.
    void postChangedNotification();

signals:
    void titleChanged(ApplicationTitleProvider* provider);

private:
    mutable std::optional<QString> m_title;
    mutable std::optional<QString> m_version;
};

} // namespace sda
