# Throughput against file size, one line per tool (one data block per tool).
# gnuplot -e "datafile='...'; outfile='...'" bench/throughput.gp
set terminal pngcairo size 800,500 font ",10"
set output outfile
set title "Decoding throughput on /dev/shm (median of alternating runs)"
set xlabel "file size (MiB)"
set ylabel "throughput (MiB/s)"
set logscale x 2
set logscale y 10
set key outside right
set grid
plot for [i=0:*] datafile index i using 1:2 with linespoints lw 2 title columnheader(1)
