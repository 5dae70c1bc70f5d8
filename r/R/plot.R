# The red/blue table in base graphics: habitat variables down the side (levels under their
# variable), traits across the top, one cell per link. A cell whose adjusted probability is
# at most `alpha` is red for a positive link and blue for a negative one, in three shades that
# deepen at `alpha`, 0.01 and 0.001, with *, ** or *** (+ above 0.05), grey when its direction
# is neither; the rest is neutral. Black lines part the variables, white lines the levels of
# one variable. The pair tests stand beside the table and S in the title. The colours and
# symbols are those of lindqvar-plot, so the two pictures of one analysis agree.
#
# Everything is placed in inches (the user coordinates are set to the plot region's size), so
# the labels get the room they need on any device, pdf() and png() alike.

plot_colours <- list(positive = c("#F4A582", "#D6604D", "#B2182B"),
                     negative = c("#92C5DE", "#4393C3", "#2166AC"),
                     undirected = c("#CCCCCC", "#969696", "#525252"),
                     neutral = "#EEEEEE")

plot.fourth_corner <- function(x, alpha = 0.05, main = NULL, values = TRUE,
                               colours = plot_colours, ...) {
  alpha <- check_alpha(alpha)
  cells <- x$cells
  habitat <- entries(cells$habitat, cells$habitat_level)
  traits <- entries(cells$trait, cells$trait_level)
  cells$row <- match(paste(cells$habitat, cells$habitat_level, sep = "\r"), habitat$key)
  cells$column <- match(paste(cells$trait, cells$trait_level, sep = "\r"), traits$key)
  cells$significant <- significant(x, alpha)
  cells$direction <- x$direction
  cells$shade <- shade(cells$p_adjusted, alpha)
  cells$symbol <- symbol(cells$p_adjusted, alpha)
  tone <- ifelse(cells$direction > 0, "positive",
                 ifelse(cells$direction < 0, "negative", "undirected"))
  cells$fill <- vapply(seq_len(nrow(cells)), function(k)
    if (cells$shade[k] == 0L) colours$neutral else colours[[tone[k]]][cells$shade[k]],
    character(1))
  if (is.null(main))
    main <- c("Fourth-corner links",
              paste(global_text(x), symbol(p_value(x$global), alpha)),
              sprintf(paste("Coloured: adjusted P <= %s, red positive, blue negative;",
                            "* <= 0.05, ** <= 0.01, *** <= 0.001%s"), format(alpha),
                      if (alpha > 0.05) paste(", + <=", format(alpha)) else ""))

  old <- graphics::par(mar = c(0.3, 0.3, 0.3, 0.3), xpd = NA)
  on.exit(graphics::par(old))
  graphics::plot.new()
  size <- graphics::par("pin")
  graphics::plot.window(xlim = c(0, size[1]), ylim = c(0, size[2]), xaxs = "i", yaxs = "i")
  label_cex <- 0.8
  inches <- function(text, cex = label_cex)
    if (length(text)) max(graphics::strwidth(text, units = "inches", cex = cex)) else 0
  line <- graphics::strheight("M", units = "inches", cex = label_cex) * 1.6

  pair_lines <- pair_texts(x$pairs, alpha)
  left <- inches(habitat$label) + 0.15
  top <- inches(traits$label) + 0.15
  title_height <- length(main) * line * 1.3 + 0.1
  right <- if (length(pair_lines)) min(inches(pair_lines, 0.7) + 0.3, size[1] * 0.4) else 0.1
  width <- max(size[1] - left - right, 0.5)
  height <- max(size[2] - top - title_height, 0.5)
  cell_w <- width / nrow(traits)
  cell_h <- height / nrow(habitat)
  x0 <- left
  y1 <- size[2] - title_height - top   # the table's top edge; rows go down from it

  graphics::rect(x0 + (cells$column - 1) * cell_w, y1 - cells$row * cell_h,
                 x0 + cells$column * cell_w, y1 - (cells$row - 1) * cell_h,
                 col = cells$fill, border = NA)
  ink <- ifelse(cells$shade >= 2L, "white", "grey10")
  if (values) {
    value_cex <- min(label_cex, cell_h / line * label_cex * 0.9,
                     cell_w / inches("-0.00", 1) * 0.9)
    graphics::text(x0 + (cells$column - 0.5) * cell_w, y1 - (cells$row - 0.5) * cell_h,
                   ifelse(cells$statistic == "count", format_count(cells$observed),
                          sprintf("%.2f", cells$observed)),
                   cex = value_cex, col = ink)
  }
  marked <- cells$symbol != ""
  if (any(marked))
    graphics::text(x0 + cells$column[marked] * cell_w - 0.04,
                   y1 - (cells$row[marked] - 1) * cell_h - 0.04, cells$symbol[marked],
                   adj = c(1, 1), cex = 0.7, font = 2, col = ink[marked])
  # Lines between levels of one variable, then between variables and around the table.
  parts <- function(e) which(e$variable[-1L] == e$variable[-nrow(e)])
  inner_rows <- parts(habitat)
  inner_columns <- parts(traits)
  if (length(inner_rows))
    graphics::segments(x0, y1 - inner_rows * cell_h, x0 + width, y1 - inner_rows * cell_h,
                       col = "white", lwd = 1)
  if (length(inner_columns))
    graphics::segments(x0 + inner_columns * cell_w, y1, x0 + inner_columns * cell_w,
                       y1 - height, col = "white", lwd = 1)
  outer_rows <- setdiff(0:nrow(habitat), inner_rows)
  outer_columns <- setdiff(0:nrow(traits), inner_columns)
  graphics::segments(x0, y1 - outer_rows * cell_h, x0 + width, y1 - outer_rows * cell_h,
                     col = "black", lwd = 1.5)
  graphics::segments(x0 + outer_columns * cell_w, y1, x0 + outer_columns * cell_w,
                     y1 - height, col = "black", lwd = 1.5)

  graphics::text(x0 - 0.08, y1 - (seq_len(nrow(habitat)) - 0.5) * cell_h, habitat$label,
                 adj = c(1, 0.5), cex = label_cex)
  graphics::text(x0 + (seq_len(nrow(traits)) - 0.5) * cell_w, y1 + 0.08, traits$label,
                 adj = c(0, 0.5), srt = 90, cex = label_cex)
  graphics::text(size[1] / 2, size[2] - (seq_along(main) - 0.5) * line * 1.3, main,
                 cex = c(1.1, 0.9, rep(0.75, length(main)))[seq_along(main)],
                 font = c(2, rep(1, length(main)))[seq_along(main)])
  if (length(pair_lines)) {
    pair_cex <- min(0.7, 0.7 * (y1 - 0.1) / (length(pair_lines) * line * 0.9))
    graphics::text(x0 + width + 0.2, y1 - (seq_along(pair_lines) - 0.5) * line * 0.9 *
                     pair_cex / 0.7, pair_lines, adj = c(0, 0.5), cex = pair_cex)
  }
  invisible(cells[c("habitat", "habitat_level", "trait", "trait_level", "statistic",
                    "observed", "p_adjusted", "row", "column", "significant", "direction",
                    "shade", "symbol", "fill")])
}

# The rows (or columns) of the table: one per quantitative variable, one per level of a
# categorical one under its variable, in the order of the cells.
entries <- function(variable, level) {
  key <- paste(variable, level, sep = "\r")
  keep <- !duplicated(key)
  e <- data.frame(variable = variable[keep], level = level[keep], key = key[keep],
                  stringsAsFactors = FALSE)
  e <- e[order(match(e$variable, unique(e$variable))), , drop = FALSE]
  e$label <- ifelse(e$level == "", e$variable, paste0(e$variable, ": ", e$level))
  rownames(e) <- NULL
  e
}

format_count <- function(x) ifelse(x == round(x), sprintf("%.0f", x), sprintf("%.1f", x))

# 0 for a probability above the level, else 1, 2 or 3 as it reaches 0.01 and 0.001.
shade <- function(p, alpha)
  ifelse(is.na(p) | p > alpha, 0L, ifelse(p <= 0.001, 3L, ifelse(p <= 0.01, 2L, 1L)))

# *, ** and *** at 0.05, 0.01 and 0.001; + for a level above 0.05 and a P above 0.05.
symbol <- function(p, alpha) {
  s <- c("", "*", "**", "***")[shade(p, alpha) + 1L]
  s[which(s == "*" & p > 0.05)] <- "+"
  s
}

pair_texts <- function(pairs, alpha) {
  if (!nrow(pairs)) return(character())
  sprintf("%s x %s: %s = %s, P = %s %s", pairs$habitat, pairs$trait, pairs$statistic,
          trimws(formatC(pairs$observed, digits = 3, format = "g")),
          trimws(formatC(p_value(pairs), digits = 3, format = "g")),
          symbol(p_value(pairs), alpha))
}
