#pragma once

#include <QSettings>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorv::platform {

// The user's settings, in an INI file under $XDG_CONFIG_HOME; keys as the callers name them. Objects on the
// same file share its values at once. Changes reach the file together at the next pass of the event loop (or
// at sync(), or when the object goes); a save that fails leaves the file as it was and is said once on
// stderr, naming the file, until a save of it succeeds again.
class UserDefaults {
public:
    // The user's own settings file.
    UserDefaults();
    // A settings file at a path of the caller's, for tests.
    explicit UserDefaults(const std::string& iniPath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Nothing when the key is absent or holds no number.
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<std::int64_t> integerValue(const std::string& key) const;
    // An empty value counts as an empty list, so a list never holds one empty string alone. A typed value
    // (see holdsTypedValue) reads as empty too.
    std::vector<std::string> stringList(const std::string& key) const;
    bool contains(const std::string& key) const;
    // Whether the key holds a value Qt stored under a type of its own ("@ByteArray(...)", "@Rect(1 2 3 4)",
    // "@Variant(...)"), which none of the readers above reads, and which is kept as it was stored.
    bool holdsTypedValue(const std::string& key) const;

    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, std::int64_t value);
    // An empty list is written as an empty value (`key=`).
    void setStringList(const std::string& key, const std::vector<std::string>& values);
    void remove(const std::string& key);
    // Moves the value stored under `from`, whatever its kind, to `to` (replacing what `to` held).
    void moveValue(const std::string& from, const std::string& to);
    // Saves the changes now.
    void sync();

private:
    std::unique_ptr<QSettings> open() const;
    QVariant plainValue(const std::string& key) const;
    void changed();
    void save();
    void report() const;

    std::string iniPath_; // empty for the user's own file
    std::unique_ptr<QSettings> settings_;
    bool saveScheduled_ = false;
};

} // namespace sorv::platform
