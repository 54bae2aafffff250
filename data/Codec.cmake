# The saved-record codec: the binary layout, the record's JSON form and the migration of old
# layouts, with no engine and no logging. data/CMakeLists.txt builds it into the game; the fuzz
# project includes this file too and builds the same library with its own compiler and flags.
# The includer gives it its include path (the folder's view, or the source root for fuzzing).
set(memoria_data_codec_sources
  nrbf/Model.cpp
  nrbf/Primitives.cpp
  nrbf/Decoder.cpp
  nrbf/Encoder.cpp
  nrbf/DotNetCollections.cpp
  DateTime.cpp
  DatosAGuardar.cpp
  DatosMigration.cpp
  RecordCodec.cpp
  RecordJson.cpp)
list(TRANSFORM memoria_data_codec_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_library(memoria_data_codec STATIC ${memoria_data_codec_sources})
target_link_libraries(memoria_data_codec PUBLIC nlohmann_json::nlohmann_json)
