/*
 * Strips the program's own switches out of the argument list before the jobs parse it: the data
 * folder option in either spelling, and every --trace flag. Both functions rewrite the vector in
 * place and keep the remaining arguments in their order.
 */
#include "app/data_folder.h"

#include <stdexcept>
#include <vector>

namespace app {

namespace {

constexpr std::string_view kOption = "--data-dir";

}  // namespace

std::optional<std::string> TakeDataFolderOption(std::vector<std::string>& parArguments) {
  std::optional<std::string> folder;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < parArguments.size(); ++i) {
    const std::string& argument = parArguments[i];
    std::optional<std::string> value;
    if (argument == kOption) {
      // A bare option as the last argument has no folder to take.
      if (i + 1 == parArguments.size()) throw std::invalid_argument("--data-dir needs a folder");
      value = parArguments[++i];
    } else if (argument.rfind(std::string(kOption) + "=", 0) == 0) {
      value = argument.substr(kOption.size() + 1);
    } else {
      rest.push_back(argument);
      continue;
    }
    if (value->empty()) throw std::invalid_argument("--data-dir needs a folder");
    // Even a second, identical folder counts as given twice.
    if (folder) throw std::invalid_argument("--data-dir is given twice");
    folder = std::move(value);
  }
  parArguments = std::move(rest);
  return folder;
}

bool TakeTraceOption(std::vector<std::string>& parArguments) {
  const auto before = parArguments.size();
  std::erase_if(parArguments, [](const std::string& parArgument) { return parArgument == "--trace"; });
  return parArguments.size() != before;
}

}  // namespace app
