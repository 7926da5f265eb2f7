#!/usr/bin/env perl
# Follows every relative link of Markdown documents as they lie in a folder (a package's
# documents, unpacked): each must name a file inside that folder, and an anchor a heading of
# the Markdown file it names, as GitHub makes anchors from headings.
#
# Usage: doc_links_check.pl <folder> <document, relative to the folder>...
use strict;
use warnings;
use File::Basename qw(dirname);
use File::Spec;

my ($root, @documents) = @ARGV;
die "usage: doc_links_check.pl <folder> <document>...\n" unless defined $root && @documents;

sub read_lines {
  my ($path) = @_;
  open(my $in, '<:encoding(UTF-8)', $path) or return;
  my @lines = <$in>;
  return @lines;
}

# The lines that are prose: fenced code blocks hold no links.
sub prose_lines {
  my $fenced = 0;
  return grep { $fenced = !$fenced if /^\s*```/; !$fenced && !/^\s*```/ } @_;
}

# GitHub's anchor for a heading: lower case, punctuation dropped, spaces as hyphens.
sub anchor_of {
  my ($heading) = @_;
  $heading = lc $heading;
  $heading =~ s/[^\w\- ]//g;
  $heading =~ s/ /-/g;
  return $heading;
}

sub anchors_in {
  my ($path) = @_;
  return map { /^#+\s+(.*?)\s*$/ ? anchor_of($1) : () } prose_lines(read_lines($path));
}

# A path with . and .. resolved as text, or undef when .. climbs out of the folder.
sub inside_root {
  my ($relative) = @_;
  my @parts;
  for my $part (split m{/}, $relative) {
    next if $part eq '' || $part eq '.';
    if ($part eq '..') { return undef unless @parts; pop @parts; next; }
    push @parts, $part;
  }
  return join('/', @parts);
}

my ($followed, @dead) = (0);
for my $document (@documents) {
  my $path = "$root/$document";
  -f $path or do { push @dead, "$document is not there"; next };
  my $folder = dirname($document) eq '.' ? '' : dirname($document) . '/';
  for my $line (prose_lines(read_lines($path))) {
    (my $text = $line) =~ s/`[^`]*`//g;  # code spans hold no links either
    while ($text =~ /\]\(([^)\s]+)(?:\s+"[^"]*")?\)/g) {
      my $link = $1;
      next if $link =~ /^[a-z][a-z0-9+.-]*:/i;  # an address: not this folder's to check
      $followed++;
      my ($file, $anchor) = $link =~ /^([^#]*)(?:#(.*))?$/;
      my $target = $file eq '' ? $document : inside_root($folder . $file);
      if (!defined $target) { push @dead, "$document: $link leads out of the folder"; next; }
      if (!-e "$root/$target") { push @dead, "$document: $link names $target, which is not there"; next; }
      next unless defined $anchor;
      if (!grep { $_ eq $anchor } anchors_in("$root/$target")) {
        push @dead, "$document: $link names a heading that $target does not have";
      }
    }
  }
}

if (@dead) {
  print "dead links:\n", map { "  $_\n" } @dead;
  exit 1;
}
if ($followed == 0) {
  print "no links found in @documents\n";
  exit 1;
}
print "$followed links followed in @documents, all found\n";
