# SPDX-License-Identifier: MIT
# Warnings as errors for the project's own code only; third-party headers come in as SYSTEM.
add_library(quillora_warnings INTERFACE)
target_compile_options(quillora_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
target_compile_definitions(quillora_warnings INTERFACE QT_NO_CAST_FROM_ASCII)
