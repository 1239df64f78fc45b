# Binary files under resources/ (fonts) are embedded into the shared library as qn_resources data;
# linked publicly so that tests can compare the embedded bytes with the files.
file(GLOB VORN_BINARY_RESOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/resources/*.ttf")
if(VORN_BINARY_RESOURCES)
    juce_add_binary_data(QNVornResources
        HEADER_NAME VornResources.h
        NAMESPACE qn_resources
        SOURCES ${VORN_BINARY_RESOURCES})
    set_target_properties(QNVornResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(QNVorn PUBLIC QNVornResources)
endif()
