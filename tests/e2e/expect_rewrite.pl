#!/usr/bin/perl
# expect_rewrite.pl KIND SOURCE FOLDER > EXPECTED: the bytes greening must write for a
# reference copy from Extra\ConfigOrg, for the program folder FOLDER (Windows form).
# KIND is cfg, rsvars, dbx or fd. The replacements ignore letter case; the text keeps the
# source's encoding and byte-order mark and gets CR LF after every line, the last one too.
use strict;
use warnings;
use Encode qw(decode encode);

my ($kind, $source, $folder) = @ARGV;
open my $in, '<:raw', $source or die "expect_rewrite.pl: cannot read $source: $!\n";
my $bytes = do { local $/; <$in> };
close $in;

my ($bom, $enc) = ('', 'latin1');
if ($bytes =~ s/^\xff\xfe//) {
  ($bom, $enc) = ("\xff\xfe", 'UTF-16LE');
} elsif ($bytes =~ s/^\xef\xbb\xbf//) {
  ($bom, $enc) = ("\xef\xbb\xbf", 'UTF-8');
}
my $text = decode($enc, $bytes);

my $studio = 'C:\Program Files (x86)\Embarcadero\Studio\22.0';
my $public = 'C:\Users\Public\Documents\Embarcadero\Studio\22.0';
my $redist = 'C:\Users\Public\Documents\Embarcadero\InterBase\redist';
my $ib = 'C:\ProgramData\Embarcadero\InterBase';
my %rules = (
  cfg => [[$studio, $folder]],
  rsvars => [[$studio, $folder], [$public, $folder],
             ["$redist\\InterBaseXE7", "$folder\\Extra\\InterBase\\redist\\InterBase2020"],
             ["$redist\\InterBase2020", "$folder\\Extra\\InterBase\\redist\\InterBase2020"]],
  dbx => [[$ib, "$folder\\Extra\\InterBase"]],
  fd => [["$public\\Samples", "$folder\\Extra\\Samples"], [$ib, "$folder\\Extra\\InterBase"]],
);
die "expect_rewrite.pl: unknown kind $kind\n" unless $rules{$kind};
for my $r (@{$rules{$kind}}) {
  my ($from, $to) = @$r;
  $text =~ s/\Q$from\E/$to/gi;
}

my @lines = split /\r\n|\r|\n/, $text, -1;
pop @lines if @lines && $lines[-1] eq '';
binmode STDOUT;
print $bom, encode($enc, join('', map { "$_\r\n" } @lines));
