# Run at build time: enciphers the identifier's property scripts with the
# script key and IV (given as hexadecimal) through the openssl tool and writes
# them as C++ constants. Inputs: SCRIPTS (folder), OUT (file), KEY_HEX, IV_HEX,
# OPENSSL (the tool), WORK (scratch folder for the joined plain pieces).

# constant name, then the script files that form the piece
set(pieces
  "kFirstGeneration|common.sh,gen1.sh"
  "kSecondGenerationBase|common.sh,gen2.sh"
  "kThirdGenerationBase|common.sh,gen3.sh"
  "kOperatingSystemPart|ospart.sh"
  "kSystemDiskPart|diskpart.sh")

set(body "// Generated at build time from src/terminal/scripts by EncipherScripts.cmake.\n")
string(APPEND body "#include \"terminal/EncipheredScripts.h\"\n\n")
string(APPEND body "namespace Tolvane {\nnamespace EncipheredScripts {\n\n")
file(MAKE_DIRECTORY ${WORK})
foreach(piece IN LISTS pieces)
  string(REGEX REPLACE "[|,]" ";" parts "${piece}")
  list(GET parts 0 name)
  list(REMOVE_AT parts 0)
  set(plain "")
  foreach(f IN LISTS parts)
    file(READ ${SCRIPTS}/${f} text)
    string(APPEND plain "${text}")
  endforeach()
  file(WRITE ${WORK}/${name}.sh "${plain}")
  execute_process(
    COMMAND ${OPENSSL} enc -aes-128-cbc -K ${KEY_HEX} -iv ${IV_HEX} -a -A -in ${WORK}/${name}.sh
    OUTPUT_VARIABLE cipher OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  file(REMOVE ${WORK}/${name}.sh)
  if(NOT rc EQUAL 0 OR cipher STREQUAL "")
    message(FATAL_ERROR "enciphering ${name} failed: ${rc}")
  endif()
  string(APPEND body "const char* const ${name} =\n    \"${cipher}\";\n\n")
endforeach()
string(APPEND body "}  // namespace EncipheredScripts\n}  // namespace Tolvane\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
