library(testthat)
library(lindqvar)

test_check("lindqvar")
