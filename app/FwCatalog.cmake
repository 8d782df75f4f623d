# Firmware catalogue, entity fetch and image download (part of the application shell).
add_library(tul_fwcatalog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FWVERSION.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVMODEL.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVDEVICES.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FwCatalogParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpEntity.cpp)
target_link_libraries(tul_fwcatalog PUBLIC tul_runtime tul_inet tul_msxml)
