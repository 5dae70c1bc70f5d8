# The result object: the engine's rows as data frames with the command's CSV columns.

new_fourth_corner <- function(raw, settings, call) {
  rows <- as.data.frame(raw$rows[setdiff(names(raw$rows), c("is_cell", "direction"))],
                        stringsAsFactors = FALSE)
  if (settings$model != "max") {
    # One model: one probability, as in the command's CSV.
    rows$p <- rows$p_max
    rows <- rows[c("habitat", "habitat_level", "trait", "trait_level", "statistic",
                   "observed", "p", "p_adjusted")]
  }
  part <- function(keep) {
    out <- rows[keep, , drop = FALSE]
    rownames(out) <- NULL
    out
  }
  is_cell <- raw$rows$is_cell
  structure(list(
    cells = part(is_cell),
    # +1, -1 or 0 per cell, for drawing: for r its sign; for a count whether it lies above
    # or below the mean of its permutations under every model tested.
    direction = raw$rows$direction[is_cell],
    pairs = part(!is_cell & rows$statistic != "S"),
    global = part(rows$statistic == "S"),
    settings = settings[c("permutations", "model", "tail", "adjust", "threads")],
    species = raw$species, sites = raw$sites, presences = raw$presences,
    total_abundance = raw$total_abundance,
    rows = rows,
    call = call), class = "fourth_corner")
}

# Numbers for reading, four digits: 0.0002 rather than 2e-04, 227.1 rather than 2.271e+02.
readable <- function(rows) {
  for (column in intersect(names(rows), c("observed", "p_model2", "p_model4", "p_max", "p",
                                          "p_adjusted")))
    rows[[column]] <- formatC(rows[[column]], digits = 4, format = "fg")
  rows
}

# The probability of each row before adjustment: Pmax, or P of the one model.
p_value <- function(rows) if ("p_max" %in% names(rows)) rows$p_max else rows$p

settings_text <- function(x) {
  s <- x$settings
  models <- if (s$model == "max") "models 2 and 4 (P = the larger of the two)"
            else paste("model", s$model)
  tail <- if (s$tail == "two") "two-sided" else "one-sided in the observed direction"
  adjust <- c(holm = "Holm", bonferroni = "Bonferroni", bh = "Benjamini-Hochberg",
              none = "no")[[s$adjust]]
  threads <- if (s$threads == 0L) "every core" else paste(s$threads, "threads")
  c(sprintf("%s species at %s sites, %s presences, total abundance %s",
            x$species, x$sites, x$presences, format(x$total_abundance)),
    sprintf("%s permutations under %s, on %s", format(s$permutations, scientific = FALSE),
            models, threads),
    sprintf("Tests %s; %s adjustment over the %d cells", tail, adjust, nrow(x$cells)))
}

global_text <- function(x) {
  if (!nrow(x$global)) return(character())
  sprintf("Global test: S = %s, P = %s", format(x$global$observed, digits = 4),
          format(p_value(x$global), digits = 4, scientific = FALSE))
}

significant <- function(x, alpha) !is.na(x$cells$p_adjusted) & x$cells$p_adjusted <= alpha

check_alpha <- function(alpha) {
  if (!is.numeric(alpha) || length(alpha) != 1L || is.na(alpha) || alpha < 0 || alpha > 1)
    fail("`alpha` must be one number from 0 to 1, not ", describe(alpha))
  alpha
}

print.fourth_corner <- function(x, alpha = 0.05, ...) {
  alpha <- check_alpha(alpha)
  cat("Fourth-corner analysis\n", paste0(settings_text(x), "\n"), global_text(x), "\n\n",
      sep = "")
  sig <- significant(x, alpha)
  # The cells by adjusted probability, the significant ones first; p_model2 and p_model4 stay
  # in $cells.
  # in $cells; a level is shown with its variable ("substrate: sand").
  label <- function(variable, level) ifelse(level == "", variable, paste0(variable, ": ", level))
  shown <- data.frame(habitat = label(x$cells$habitat, x$cells$habitat_level),
                      trait = label(x$cells$trait, x$cells$trait_level),
                      x$cells[setdiff(names(x$cells), c("habitat", "habitat_level", "trait",
                                                        "trait_level", "p_model2",
                                                        "p_model4"))],
                      stringsAsFactors = FALSE)
  ranked <- function(keep) {
    out <- shown[keep, , drop = FALSE]
    out <- out[order(out$p_adjusted, -abs(out$observed)), , drop = FALSE]
    rownames(out) <- NULL
    readable(out)
  }
  cat(sprintf("Significant links (adjusted P <= %s): %d of %d cells\n", format(alpha),
              sum(sig), length(sig)))
  if (any(sig)) print(ranked(sig), digits = 4, ...)
  if (any(!sig)) {
    rest <- ranked(!sig)
    most <- 20L
    cat("\nThe other cells:\n")
    print(utils::head(rest, most), digits = 4, ...)
    if (nrow(rest) > most) cat(sprintf("... and %d more in $cells\n", nrow(rest) - most))
  }
  if (nrow(x$pairs)) {
    cat("\nTests of each pair of variables:\n")
    print(readable(x$pairs[setdiff(names(x$pairs),
                                        c("habitat_level", "trait_level", "p_adjusted"))]),
          digits = 4, ...)
  }
  invisible(x)
}

summary.fourth_corner <- function(object, alpha = 0.05, ...) {
  alpha <- check_alpha(alpha)
  sig <- significant(object, alpha)
  direction <- object$direction
  statistics <- unique(object$cells$statistic)
  counts <- data.frame(
    statistic = statistics,
    cells = vapply(statistics, function(s) sum(object$cells$statistic == s), numeric(1)),
    positive = vapply(statistics, function(s)
      sum(sig & direction > 0 & object$cells$statistic == s), numeric(1)),
    negative = vapply(statistics, function(s)
      sum(sig & direction < 0 & object$cells$statistic == s), numeric(1)),
    row.names = NULL, stringsAsFactors = FALSE)
  pairs <- object$pairs
  pairs$significant <- p_value(pairs) <= alpha
  structure(list(settings = settings_text(object), global = object$global, alpha = alpha,
                 global_text = global_text(object), cells = counts,
                 pairs = pairs[c("habitat", "trait", "statistic", "observed",
                                 if ("p_max" %in% names(pairs)) "p_max" else "p",
                                 "significant")]),
            class = "summary.fourth_corner")
}

print.summary.fourth_corner <- function(x, ...) {
  cat("Fourth-corner analysis\n", paste0(x$settings, "\n"), x$global_text, "\n\n", sep = "")
  cat(sprintf("Cells significant at adjusted P <= %s, by direction:\n", format(x$alpha)))
  print(x$cells, row.names = FALSE, ...)
  if (nrow(x$pairs)) {
    cat(sprintf("\nPairs of variables (P <= %s: %d of %d):\n", format(x$alpha),
                sum(x$pairs$significant), nrow(x$pairs)))
    print(readable(x$pairs), digits = 4, row.names = FALSE, ...)
  }
  invisible(x)
}

# Every row, in the order of the command's CSV (cells, pair tests and S).
as.data.frame.fourth_corner <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$rows
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}
