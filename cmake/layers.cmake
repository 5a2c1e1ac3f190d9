# SPDX-License-Identifier: MIT
# The layers see only what is below them: rules (pure) < platform < decoding <
# ui/form, cli and the windows. Each layer's library puts on its users'
# include path a folder that holds that layer alone (a link to its sources),
# instead of the whole source tree; so `#include "platform/..."` from rules/,
# or `#include "decoding/..."` from platform/, does not compile.

# xordecode_layer(TARGET DIR): TARGET and whatever links it see DIR/... only.
function(xordecode_layer target dir)
  string(REPLACE "/" "_" name ${dir})
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  get_filename_component(parent ${root}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
