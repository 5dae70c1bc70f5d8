\name{print.fourth_corner}
\alias{print.fourth_corner}
\alias{summary.fourth_corner}
\alias{print.summary.fourth_corner}
\alias{as.data.frame.fourth_corner}
\alias{plot.fourth_corner}
\title{Showing a fourth-corner analysis}
\description{
\code{print} shows the settings, the global test, the significant links first (smallest
adjusted probability first), the other cells, and the tests of each pair of variables.
\code{summary} counts the significant cells by statistic and direction and lists the pair
tests. \code{as.data.frame} gives every row in the order of the command's CSV. \code{plot}
draws the table: habitat variables down the side, traits across the top, red for a
significant positive link, blue for a significant negative one (deeper at 0.01 and 0.001,
marked *, ** and ***), neutral grey otherwise.
}
\usage{
\method{print}{fourth_corner}(x, alpha = 0.05, ...)
\method{summary}{fourth_corner}(object, alpha = 0.05, ...)
\method{print}{summary.fourth_corner}(x, ...)
\method{as.data.frame}{fourth_corner}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{fourth_corner}(x, alpha = 0.05, main = NULL, values = TRUE,
     colours = plot_colours, ...)
}
\arguments{
  \item{x, object}{the result of \code{\link{fourth_corner}} (or of \code{summary}).}
  \item{alpha}{a cell is significant when its adjusted probability is at most
    \code{alpha}; a pair test when its probability is.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{main}{the title; by default it names the analysis and gives S and its probability.}
  \item{values}{write each cell's observed value in it.}
  \item{colours}{a list of fills: \code{positive}, \code{negative} and \code{undirected},
    three shades each (at \code{alpha}, 0.01 and 0.001), and \code{neutral} for the cells
    that are not significant. The default, \code{lindqvar:::plot_colours}, is that of the
    command \command{lindqvar-plot}.}
  \item{...}{passed on to \code{print} for data frames; not used by \code{plot}.}
}
\details{
The direction of an r cell is its sign; that of a count whether it lies above or below the
mean of its permutations under every model tested; a significant cell with neither
direction is grey. Black lines part the
variables, white lines the levels of one variable; the pair tests stand beside the table.
The drawing is in base graphics, so it works on any device (\code{pdf()}, \code{png()}).
}
\value{
\code{print} returns \code{x} invisibly; \code{summary} an object of class
\code{"summary.fourth_corner"}; \code{as.data.frame} a data frame; \code{plot}, invisibly,
the cells as drawn: their row and column in the table, whether significant, their
direction, shade (0 to 3), symbol and fill.
}
\examples{
set.seed(2)
sites <- paste0("s", 1:6)
species <- paste0("sp", 1:10)
fc <- fourth_corner(matrix(rbinom(60, 1, 0.5), 6, 10, dimnames = list(sites, species)),
                    data.frame(size = rnorm(10), row.names = species),
                    data.frame(depth = 1:6, row.names = sites),
                    permutations = 99, threads = 1)
print(fc, alpha = 0.1)
drawn <- plot(fc)
drawn$fill
}
