#include "engine/CatalogueRow.h"
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

namespace
{

/** The older chain exists beside the current one but is never what the plug-in creates. */
TEST (LegacyBundle, PluginStillCreatesTheCurrentChain)
{
    const auto plugin = qn::test::PluginHost::load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getParameters().size(), qn::vorn::schema::catalogueSize);
}

} // namespace
