#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace sorv::test {

// Sets and unsets variables of this process's environment, and puts each back as it was, set or not.
class EnvironmentOverride {
public:
    EnvironmentOverride() = default;
    ~EnvironmentOverride() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name.c_str(), *value);
            } else {
                qunsetenv(name.c_str());
            }
        }
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

    // Nothing unsets the variable.
    void set(const std::string& name, const std::optional<QString>& value) {
        if (!saved_.contains(name)) {
            saved_[name] = qEnvironmentVariableIsSet(name.c_str())
                               ? std::optional<QByteArray>(qgetenv(name.c_str()))
                               : std::nullopt;
        }
        if (value) {
            qputenv(name.c_str(), QFile::encodeName(*value));
        } else {
            qunsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> saved_;
};

} // namespace sorv::test
