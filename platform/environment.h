// The process environment, behind an interface so tests can give their own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::platform {

class Environment {
  public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> get(std::string_view name) const = 0;
};

class ProcessEnvironment : public Environment {
  public:
    std::optional<std::string> get(std::string_view name) const override;
    // Every NAME=value entry, in the process's order.
    static std::vector<std::string> entries();
};

class TestEnvironment : public Environment {
  public:
    TestEnvironment() = default;
    TestEnvironment(std::map<std::string, std::string, std::less<>> vars)
        : vars_(std::move(vars)) {}
    std::optional<std::string> get(std::string_view name) const override;
    void set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }
    void unset(std::string_view name);

  private:
    std::map<std::string, std::string, std::less<>> vars_;
};

} // namespace trevanti::platform
