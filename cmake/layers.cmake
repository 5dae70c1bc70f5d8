# The layers as CMake libraries, one per folder and build configuration.
#
# A build configuration is one set of workspace limits and build traits (base/build_config.h):
# every layer is compiled once per configuration, as `lq_<folder><suffix>` (lq_stats,
# lq_stats16, lq_stats_literal, lq_stats_wide), and links the libraries of the layers that
# layers.txt names for its folder in the same configuration. The table is the one place that
# says what a layer may use; tools/layers checks the includes against it.

set_property(DIRECTORY ${lindqvar_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${lindqvar_SOURCE_DIR}/layers.txt)

# The layers that `layer` builds on, from layers.txt, into `out`.
function(lindqvar_layer_links layer out)
  file(STRINGS ${lindqvar_SOURCE_DIR}/layers.txt entry REGEX "^${layer}:")
  if(NOT entry)
    message(FATAL_ERROR "the folder ${layer} is not a layer of layers.txt")
  endif()
  string(REGEX REPLACE "^${layer}:" "" below "${entry}")
  string(REGEX REPLACE "#.*" "" below "${below}")
  separate_arguments(below)
  set(${out} ${below} PARENT_SCOPE)
endfunction()

# lindqvar_configuration(<name> SUFFIX <suffix> BUILD16 <0|1> LIMITS <species> <stations>
#                        <habitat> <behaviours> <classes> [LITERAL])
# Declares a build configuration; the layers declared after it are compiled for it too.
# LITERAL builds the kernels and the generator as their loops are written, at -O2.
function(lindqvar_configuration name)
  cmake_parse_arguments(PARSE_ARGV 1 C "LITERAL" "SUFFIX;BUILD16" "LIMITS")
  list(LENGTH C_LIMITS n)
  if(NOT n EQUAL 5)
    message(FATAL_ERROR "configuration ${name}: LIMITS takes five numbers")
  endif()
  list(GET C_LIMITS 0 species)
  list(GET C_LIMITS 1 stations)
  list(GET C_LIMITS 2 habitat)
  list(GET C_LIMITS 3 behaviours)
  list(GET C_LIMITS 4 classes)
  set(definitions LQ_BUILD16=${C_BUILD16}
    LQ_MAX_SPECIES=${species} LQ_MAX_STATIONS=${stations} LQ_MAX_HABITAT=${habitat}
    LQ_MAX_BEHAVIOURS=${behaviours} LQ_MAX_CLASSES=${classes}
    LQ_VERSION="${PROJECT_VERSION}")
  if(C_LITERAL)
    list(APPEND definitions LQ_LITERAL=1)
  endif()
  set_property(GLOBAL APPEND PROPERTY LINDQVAR_CONFIGURATIONS ${name})
  set_property(GLOBAL PROPERTY LINDQVAR_${name}_SUFFIX "${C_SUFFIX}")
  set_property(GLOBAL PROPERTY LINDQVAR_${name}_DEFINITIONS "${definitions}")
  set_property(GLOBAL PROPERTY LINDQVAR_${name}_LITERAL ${C_LITERAL})
endfunction()

# The library name of `layer` in configuration `config`, into `out`.
function(lindqvar_layer_target layer config out)
  get_property(suffix GLOBAL PROPERTY LINDQVAR_${config}_SUFFIX)
  set(${out} lq_${layer}${suffix} PARENT_SCOPE)
endfunction()

# lindqvar_layer(<folder> SOURCES <files...> [EXTERNAL <libraries...>]
#                [CONFIGURATIONS <names...>])
# The library of a layer in every configuration (or in the ones named), linked to the layers
# below it that layers.txt names and to the EXTERNAL libraries (e.g. Threads::Threads).
function(lindqvar_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "" "SOURCES;EXTERNAL;CONFIGURATIONS")
  lindqvar_layer_links(${layer} below)
  if(NOT L_CONFIGURATIONS)
    get_property(L_CONFIGURATIONS GLOBAL PROPERTY LINDQVAR_CONFIGURATIONS)
  endif()
  foreach(config ${L_CONFIGURATIONS})
    lindqvar_layer_target(${layer} ${config} target)
    get_property(definitions GLOBAL PROPERTY LINDQVAR_${config}_DEFINITIONS)
    get_property(literal GLOBAL PROPERTY LINDQVAR_${config}_LITERAL)
    add_library(${target} STATIC ${L_SOURCES})
    target_include_directories(${target} PUBLIC ${lindqvar_SOURCE_DIR})
    target_compile_definitions(${target} PUBLIC ${definitions})
    foreach(layer_below ${below})
      lindqvar_layer_target(${layer_below} ${config} target_below)
      target_link_libraries(${target} PUBLIC ${target_below})
    endforeach()
    target_link_libraries(${target} PUBLIC ${L_EXTERNAL})
    # Read by the per-file options of the kernels: -O2 for the literal loops, else -O3.
    set_property(TARGET ${target} PROPERTY LQ_LITERAL ${literal})
  endforeach()
endfunction()

# lindqvar_link_layers(<target> <folder> [<configuration>])
# Links a library or program of `folder` that is not built per configuration (a companion's
# library) to the layers below it that layers.txt names, in the classic configuration unless
# another is given.
function(lindqvar_link_layers target layer)
  set(config classic)
  if(ARGC GREATER 2)
    set(config ${ARGV2})
  endif()
  lindqvar_layer_links(${layer} below)
  foreach(layer_below ${below})
    lindqvar_layer_target(${layer_below} ${config} target_below)
    target_link_libraries(${target} PUBLIC ${target_below})
  endforeach()
endfunction()
