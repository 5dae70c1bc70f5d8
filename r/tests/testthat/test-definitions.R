# The statistics against their definitions, computed here in R on the inflated table (one
# row per species-site pair, weighted by its abundance) from the data frames as given: an
# independent check of the conversion and of the matching as much as of the engine.

# The inflated table of the mixed tables: for every non-zero abundance, the site's habitat,
# the species' traits and the weight.
inflated <- function(t) {
  pairs <- which(t$community > 0, arr.ind = TRUE)
  sites <- rownames(t$community)[pairs[, 1]]
  species <- colnames(t$community)[pairs[, 2]]
  data.frame(t$habitat[sites, , drop = FALSE], t$traits[species, , drop = FALSE],
             w = t$community[pairs], row.names = NULL, stringsAsFactors = FALSE)
}

weighted_r <- function(x, y, w) {
  mx <- sum(w * x) / sum(w)
  my <- sum(w * y) / sum(w)
  sum(w * (x - mx) * (y - my)) / sqrt(sum(w * (x - mx)^2) * sum(w * (y - my)^2))
}

# Every variable as the columns of the 0/1 coding: a quantitative one as it is, each level of
# a categorical one as its indicator; named "variable" or "variable\rlevel".
coded <- function(d, names) {
  out <- list()
  for (v in names) {
    x <- d[[v]]
    if (is.numeric(x)) out[[paste0(v, "\r")]] <- x
    else for (level in unique(as.character(x)))
      out[[paste0(v, "\r", level)]] <- as.numeric(as.character(x) == level)
  }
  out
}

test_that("r, counts and S are those of the weighted inflated table", {
  t <- mixed_tables()
  d <- inflated(t)
  fc <- fourth_corner(t$community, t$traits, t$habitat, permutations = 9)
  h <- coded(d, names(t$habitat))
  b <- coded(d, names(t$traits))
  cells <- fc$cells
  for (k in seq_len(nrow(cells))) {
    x <- h[[paste0(cells$habitat[k], "\r", cells$habitat_level[k])]]
    y <- b[[paste0(cells$trait[k], "\r", cells$trait_level[k])]]
    if (cells$statistic[k] == "count") {
      expect_identical(cells$observed[k], sum(d$w * x * y), label = paste("count", k))
    } else {
      expect_equal(cells$observed[k], weighted_r(x, y, d$w), tolerance = 1e-12,
                   label = paste("r", k))
    }
  }
  s <- sum(outer(seq_along(h), seq_along(b), Vectorize(function(i, j)
    weighted_r(h[[i]], b[[j]], d$w)^2)))
  expect_equal(fc$global$observed, s, tolerance = 1e-12)
  expect_identical(fc$total_abundance, sum(t$community))
  expect_identical(fc$presences, sum(t$community > 0) * 1)
})

test_that("F, G and Chi2 are those of the weighted inflated table", {
  t <- mixed_tables()
  d <- inflated(t)
  fc <- fourth_corner(t$community, t$traits, t$habitat, permutations = 9)
  one_way_f <- function(y, group, w) {
    n <- sum(w)
    k <- length(unique(group))
    mean_all <- sum(w * y) / n
    within <- 0
    between <- 0
    for (g in unique(group)) {
      in_g <- group == g
      m <- sum(w[in_g] * y[in_g]) / sum(w[in_g])
      within <- within + sum(w[in_g] * (y[in_g] - m)^2)
      between <- between + sum(w[in_g]) * (m - mean_all)^2
    }
    (between / (k - 1)) / (within / (n - k))
  }
  contingency <- function(a, b, w) {
    o <- tapply(w, list(a, b), sum)
    o[is.na(o)] <- 0
    e <- outer(rowSums(o), colSums(o)) / sum(o)
    c(G = 2 * sum(ifelse(o > 0, o * log(o / e), 0)), Chi2 = sum((o - e)^2 / e))
  }
  pairs <- fc$pairs
  for (k in seq_len(nrow(pairs))) {
    hv <- d[[pairs$habitat[k]]]
    tv <- d[[pairs$trait[k]]]
    expected <- switch(pairs$statistic[k],
      F = if (is.numeric(hv)) one_way_f(hv, as.character(tv), d$w)
          else one_way_f(tv, as.character(hv), d$w),
      G = contingency(as.character(hv), as.character(tv), d$w)[["G"]],
      Chi2 = contingency(as.character(hv), as.character(tv), d$w)[["Chi2"]])
    expect_equal(pairs$observed[k], expected, tolerance = 1e-10,
                 label = paste(pairs$statistic[k], pairs$habitat[k], pairs$trait[k]))
  }
})
